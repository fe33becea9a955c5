// A program whose standard output is a pipe that nobody reads any more: its
// messages are lost, its work is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::file_exists;
using testing_support::Output;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::write_file;

// Hands back the exit code alone, since nobody is there to read the output.
int run_with_closed_output(const std::string& folder) {
  return testing_support::run_program({KV_INST2_PATH}, folder, {}, {},
                                      Output::kClosedPipe)
      .exit_code;
}

TEST(ClosedOutput, RunStillPatchesAndRemovesTheWorkFile) {
  ScratchFolder folder;
  write_file(folder / "rune.ini", "[Engine.GameEngine]\r\nA=1\r\n\r\n");
  EXPECT_EQ(run_with_closed_output(folder.path()), 0);
  // The new line goes after the section's last entry, A=1, and before the empty line that closes
  // the section.
  EXPECT_EQ(read_file(folder / "rune.ini"),
            "[Engine.GameEngine]\r\nA=1\r\n"
            "ServerPackages=StoneSpiralEditions\r\n\r\n");
  EXPECT_FALSE(file_exists(folder / "kvo_rune.ini"));
}

TEST(ClosedOutput, ReportIsLostButTheExitCodeIsZero) {
  ScratchFolder folder;
  // The link leads to a file that does not exist: the folder lists the name rune.ini, but there is
  // nothing to read behind it.
  symlink("nowhere.ini", (folder / "rune.ini").c_str());
  EXPECT_EQ(run_with_closed_output(folder.path()), 0);
  // Empty, not missing: the run got as far as creating the backup.
  EXPECT_EQ(read_file(folder / "kvb_rune.bak"), "");
}

}  // namespace
