// A stand-in for the game or its server, built for each platform: it says
// that it runs, in a line on its standard output, and runs until its
// standard input ends.
#include <iostream>
#include <limits>

int main() {
  std::cout << "running" << std::endl;
  std::cin.ignore(std::numeric_limits<std::streamsize>::max());
}
