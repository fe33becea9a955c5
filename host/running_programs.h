// The programs that run beside this one. The game and its server keep their
// whole configuration in memory and write it anew when they save it, so a
// change made while one of them runs from the folder is lost.
#pragma once

#include <string>

#include "platform/dos.h"

namespace host {

class RunningPrograms {
 public:
  // A name is shown in at most this many bytes.
  static constexpr std::size_t kLongestName = 64;

  explicit RunningPrograms(platform::Dos& dos) : dos_(dos) {}

  // The file name of another program that runs from the current folder, as
  // it may be shown: printable ASCII alone, any other byte a "?", cut at
  // kLongestName bytes; anyone may name a program, and the name must not
  // write over what the terminal shows. Empty when none runs. Never fails.
  std::string running_here();

 private:
  platform::Dos& dos_;
};

}  // namespace host
