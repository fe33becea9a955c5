// The Windows program under Wine as a user runs it from a shell. Of Wine's
// messages only the one that says it could not start a process is on, and
// it goes to the test's standard error: tests/wine/under_wine runs the
// tests once more when it finds it there.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_process.h"

namespace testing_support {

inline constexpr char kWineDebug[] = "-all,err+virtual";

// What the program (the build's, unless another copy is named) says on its
// standard output, run in the folder with the arguments.
inline ProgramRun run_windows_program(
    const std::string& folder, const std::vector<std::string>& arguments = {},
    const std::string& program = KV_WINDOWS_PROGRAM_PATH) {
  std::vector<std::string> words = {"/usr/bin/wine", program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_program(words, folder, {{"WINEDEBUG", kWineDebug}}, {},
                     Output::kStandardErrorPassedOn);
}

}  // namespace testing_support
