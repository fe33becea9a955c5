// The table of runs that the programs of every platform pass alike, here
// for the Windows program under Wine, with Wine's own cmd.exe as its
// interpreter.
#include <gtest/gtest.h>

#include "tests/support/program_process.h"
#include "tests/support/run_table.h"

namespace {

TEST(RunTable, WindowsProgramUnderWine) {
  testing_support::check_run_table([](const std::string& folder) {
    return testing_support::run_program(
               {"/usr/bin/wine", KV_WINDOWS_PROGRAM_PATH}, folder,
               {{"WINEDEBUG", "-all"}}, {},
               testing_support::Output::kStandardOutputOnly)
        .output;
  });
}

}  // namespace
