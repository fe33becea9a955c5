// The table of runs that the programs of every platform pass alike, here
// for the program of this build.
#include <gtest/gtest.h>

#include "tests/support/program_process.h"
#include "tests/support/run_table.h"
#include "tests/support/users.h"

namespace {

TEST(RunTable, ThisPlatformsProgram) {
  testing_support::check_run_table([](const std::string& folder) {
    return testing_support::run_program(
               {KV_INST2_PATH}, folder, {}, {"COMSPEC"},
               testing_support::Output::kStandardOutputOnly)
        .output;
  });
}

TEST(RunTable, ThisPlatformsProgramForEachRunnerAndMode) {
  if (!testing_support::running_as_root())
    GTEST_SKIP() << "needs root, to give files to the test users";
  testing_support::check_permission_table();
}

}  // namespace
