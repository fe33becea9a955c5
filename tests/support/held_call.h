// A program run under strace that is held for a while as it enters the nth
// system call of one kind, so that a test can act at exactly that point: a
// race driven, not hoped for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace testing_support {

struct HeldCallKind {
  const char* name;  // as strace names it
  long number;       // as the kernel numbers it
  int nth;
  // Where the held call's path argument (its second) must be this, when
  // given: calls of the kind before the held one are told apart by it.
  std::string path;
};

class HeldRun {
 public:
  // Starts the program in folder, its output into a file.
  HeldRun(const HeldCallKind& call, const std::vector<std::string>& arguments,
          const std::string& folder);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Blocks until the program is held in the call; false when it ended first.
  bool wait_until_held();
  // Whether the program is still held in the call, after the test acted.
  bool still_held() const;
  // Lets the program go on and waits for its end.
  ProgramRun finish();

 private:
  HeldCallKind call_;
  ScratchFolder output_folder_;
  pid_t tracer_ = -1;
  pid_t program_ = -1;
  int status_ = 0;  // the tracer's, once it ended
};

}  // namespace testing_support
