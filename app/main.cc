// kv_inst2: registers the server package StoneSpiralEditions in rune.ini,
// in the current directory. It takes no arguments: asked for its usage or
// its version, it answers and touches nothing; asked with --check, it
// tells what a run would do and changes nothing; it refuses any other.
#include <string_view>
#include <vector>

#include "app/kv_inst2.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return app::run_kv_inst2(*platform::make_dos(), arguments);
}
