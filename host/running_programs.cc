#include "host/running_programs.h"

namespace host {

std::string RunningPrograms::running_here() {
  std::string name = dos_.program_running_here().substr(0, kLongestName);
  for (char& c : name)
    if (c < ' ' || c > '~') c = '?';
  return name;
}

}  // namespace host
