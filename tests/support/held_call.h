// A program run under strace that is held for a while as it enters, or as
// it leaves, the nth system call of one kind, so that a test can act at
// exactly that point: a race driven, not hoped for.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace testing_support {

struct HeldCallKind {
  const char* name;  // as strace names it
  long number;       // as the kernel numbers it
  int nth;
  // The held call's path argument (its second), when given: only the calls
  // of the kind that name this path are counted.
  std::string path;
  // Held as it leaves the call, its work done (a file it makes is there),
  // rather than as it enters it.
  bool on_exit = false;
};

class HeldRun {
 public:
  // Starts the program in folder, its output into a file; as the user,
  // when one is given (only root may).
  HeldRun(const HeldCallKind& call, const std::vector<std::string>& arguments,
          const std::string& folder,
          std::optional<TestUser> user = std::nullopt);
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
  // Whether a call, as /proc/PID/syscall gives it, is the held one's kind.
  bool is_held_call(const std::vector<unsigned long>& call) const;

  HeldCallKind call_;
  ScratchFolder output_folder_;
  pid_t tracer_ = -1;
  pid_t program_ = -1;
  int status_ = 0;  // the tracer's, once it ended
};

}  // namespace testing_support
