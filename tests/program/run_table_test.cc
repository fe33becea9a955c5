// The table of runs that the programs of every platform pass alike, here
// for the program of this build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/run_table.h"
#include "tests/support/users.h"

namespace {

testing_support::ProgramRun run(const std::string& folder,
                                const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {KV_INST2_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing_support::run_program(
      command, folder, {}, {"COMSPEC"},
      testing_support::Output::kStandardOutputOnly);
}

TEST(RunTable, ThisPlatformsProgram) {
  testing_support::check_run_table(
      [](const std::string& folder) { return run(folder, {}).output; },
      [](const std::string& folder) { return run(folder, {"--check"}); });
}

TEST(RunTable, ThisPlatformsProgramForEachRunnerAndMode) {
  if (!testing_support::running_as_root())
    GTEST_SKIP() << "needs root, to give files to the test users";
  testing_support::check_permission_table();
}

}  // namespace
