// The Windows program refuses to touch anything while the game runs from
// the folder: a stand-in for the game, cross-built and copied into the
// folder as Rune.exe, runs there under the same Wine, which shows its image
// as Z:\...\Rune.exe.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::BackgroundProgram;
using testing_support::files_in;
using testing_support::read_file;

std::string run_in(const std::string& folder) {
  return testing_support::run_program(
             {"/usr/bin/wine", KV_WINDOWS_PROGRAM_PATH}, folder,
             {{"WINEDEBUG", "-all"}}, {},
             testing_support::Output::kStandardOutputOnly)
      .output;
}

TEST(RunningGameUnderWine, GameRunningFromTheFolderIsRefusedUntilItEnds) {
  testing_support::ScratchFolder game;
  testing_support::write_file(game / "rune.ini", testing_support::kOriginal);
  std::filesystem::copy_file(KV_WINDOWS_STAND_IN_GAME_PATH, game / "Rune.exe");
  BackgroundProgram rune(
      {"/usr/bin/env", "WINEDEBUG=-all", "/usr/bin/wine", "Rune.exe"},
      game.path(), BackgroundProgram::Start::kOnceItSaysSo);
  ASSERT_TRUE(rune.started());
  std::map<std::string, std::string> before = files_in(game.path());
  EXPECT_EQ(run_in(game.path()),
            "ERROR: Rune.exe is running from this folder, no changes were "
            "made.\r\n"
            "Quit it (the game or its server), then run this program "
            "again.\r\n");
  EXPECT_EQ(files_in(game.path()), before);

  rune.end();
  EXPECT_EQ(run_in(game.path()), testing_support::kUpdated);
  EXPECT_EQ(read_file(game / "rune.ini"), testing_support::kPatched);
}

}  // namespace
