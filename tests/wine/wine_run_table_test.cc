// The table of runs that the programs of every platform pass alike, here
// for the Windows program under Wine, with Wine's own cmd.exe as its
// interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/run_table.h"

namespace {

testing_support::ProgramRun run(const std::string& folder,
                                const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"/usr/bin/wine", KV_WINDOWS_PROGRAM_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing_support::run_program(
      command, folder, {{"WINEDEBUG", "-all"}}, {},
      testing_support::Output::kStandardOutputOnly);
}

TEST(RunTable, WindowsProgramUnderWine) {
  testing_support::check_run_table(
      [](const std::string& folder) { return run(folder, {}).output; },
      [](const std::string& folder) { return run(folder, {"--check"}); });
}

}  // namespace
