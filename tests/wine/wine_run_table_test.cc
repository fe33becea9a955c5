// The table of runs that the programs of every platform pass alike, here
// for the Windows program under Wine, with Wine's own cmd.exe as its
// interpreter.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_process.h"
#include "tests/support/run_table.h"
#include "tests/wine/windows_program.h"

namespace {

TEST(RunTable, WindowsProgramUnderWine) {
  testing_support::check_run_table(
      [](const std::string& folder) {
        return testing_support::run_windows_program(folder).output;
      },
      [](const std::string& folder) {
        return testing_support::run_windows_program(folder, {"--check"});
      });
}

}  // namespace
