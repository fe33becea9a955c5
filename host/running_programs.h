// The programs that run beside this one. The game and its server keep their
// whole configuration in memory and write it anew when they save it, so a
// change made while one of them runs from the folder is lost.
#pragma once

#include <string>

#include "platform/dos.h"

namespace host {

class RunningPrograms {
 public:
  explicit RunningPrograms(platform::Dos& dos) : dos_(dos) {}

  // The file name of another program that runs from the current folder;
  // empty when none does. Never fails.
  std::string running_here() { return dos_.program_running_here(); }

 private:
  platform::Dos& dos_;
};

}  // namespace host
