// Both programs refuse to touch anything while the game runs from the
// folder under Wine: a stand-in for the game, cross-built and copied into
// the folder as Rune.exe, runs there under Wine. The Windows program, under
// the same Wine, sees its image as Z:\...\Rune.exe; the Linux program sees
// Wine's loader, whose command line names the game by the path it was
// started by.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/wine/windows_program.h"

namespace {

using testing_support::BackgroundProgram;
using testing_support::files_in;
using testing_support::read_file;
using testing_support::ScratchFolder;

const std::string kRefused =
    "ERROR: Rune.exe is running from this folder, no changes were made.\r\n"
    "Quit it (the game or its server), then run this program again.\r\n";

std::string windows_program_says(const std::string& folder) {
  return testing_support::run_windows_program(folder).output;
}

// The Linux program, with the interpreter beside it, from the copy beside
// the Windows program, which the test user reaches: the build may lie in a
// folder of root's alone.
std::string linux_program_says(const std::string& folder) {
  return testing_support::run_program(
             {KV_INST2_BESIDE_WINDOWS_PATH}, folder, {}, {"COMSPEC"},
             testing_support::Output::kStandardOutputOnly)
      .output;
}

// The path on Wine's drive Z:, the root of this machine.
std::string on_drive_z(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// The stand-in started under Wine in a folder, by the name or path given.
class GameUnderWine {
 public:
  GameUnderWine(const std::string& folder, const std::string& started_as)
      : game_({"/usr/bin/env",
               std::string("WINEDEBUG=") + testing_support::kWineDebug,
               "/usr/bin/wine", started_as},
              folder, BackgroundProgram::Start::kOnceItSaysSo) {}

  bool started() const { return game_.started(); }
  void end() { game_.end(); }

 private:
  BackgroundProgram game_;
};

class RunningGameUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::write_file(game_ / "rune.ini", testing_support::kOriginal);
    std::filesystem::copy_file(KV_WINDOWS_STAND_IN_GAME_PATH, game_ / "Rune.exe");
  }

  ScratchFolder game_;
  ScratchFolder elsewhere_;
};

TEST_F(RunningGameUnderWine, GameRunningFromTheFolderIsRefusedUntilItEnds) {
  GameUnderWine rune(game_.path(), "Rune.exe");
  ASSERT_TRUE(rune.started());
  std::map<std::string, std::string> before = files_in(game_.path());
  EXPECT_EQ(windows_program_says(game_.path()), kRefused);
  EXPECT_EQ(linux_program_says(game_.path()), kRefused);
  EXPECT_EQ(files_in(game_.path()), before);

  rune.end();
  EXPECT_EQ(windows_program_says(game_.path()), testing_support::kUpdated);
  EXPECT_EQ(read_file(game_ / "rune.ini"), testing_support::kPatched);
}

// Started from another folder by a path on drive Z: in capitals, as Wine
// finds a name whatever its case.
TEST_F(RunningGameUnderWine, LinuxProgramFindsTheGameWhateverPathStartedIt) {
  GameUnderWine rune(elsewhere_.path(), on_drive_z(game_ / "RUNE.EXE"));
  ASSERT_TRUE(rune.started());
  EXPECT_EQ(linux_program_says(game_.path()), kRefused);
}

// A Windows program whose file lies elsewhere, run with the game folder as
// its current folder.
TEST_F(RunningGameUnderWine, ProgramWhoseFileLiesElsewhereDoesNotCount) {
  std::filesystem::copy_file(KV_WINDOWS_STAND_IN_GAME_PATH,
                             elsewhere_ / "Rune.exe");
  GameUnderWine other(game_.path(), on_drive_z(elsewhere_ / "Rune.exe"));
  ASSERT_TRUE(other.started());
  EXPECT_EQ(linux_program_says(game_.path()), testing_support::kUpdated);
  EXPECT_EQ(read_file(game_ / "rune.ini"), testing_support::kPatched);
}

}  // namespace
