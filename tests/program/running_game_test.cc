// A game that runs from the folder would write its configuration anew when
// it saves, so the real program refuses to touch anything while one does:
// a stand-in for the game, copied into the folder and started there, is
// found by the folder of its executable file; programs whose file lies
// elsewhere, and other runs of the program's own file, do not count.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundProgram;
using testing_support::files_in;
using testing_support::read_file;
using testing_support::ScratchFolder;
using Start = BackgroundProgram::Start;

const std::string kRefused =
    "ERROR: rune-bin is running from this folder, no changes were made.\r\n"
    "Quit it (the game or its server), then run this program again.\r\n";

class RunningGame : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::write_file(game_ / "rune.ini", testing_support::kOriginal);
    testing_support::write_file(
        interpreter_, "#!/bin/sh\necho \"$*\" >> " + commands_ +
                          "\nexec " KVCMD_PATH " \"$@\"\n");
    chmod(interpreter_.c_str(), 0755);
  }

  // A copy of the program's file in the game folder.
  std::string copied_into_game(const std::string& program,
                               const std::string& name) {
    fs::copy_file(program, game_ / name);
    return game_ / name;
  }

  testing_support::ProgramRun run(const std::string& program = KV_INST2_PATH) {
    return testing_support::run_program(
        {program}, game_.path(), {{"COMSPEC", interpreter_}}, {},
        testing_support::Output::kStandardOutputOnly);
  }

  ScratchFolder game_;
  ScratchFolder tools_;
  std::string interpreter_ = tools_ / "interpreter";
  std::string commands_ = tools_ / "commands";  // the command lines run
};

TEST_F(RunningGame, GameRunningFromTheFolderIsRefusedUntilItEnds) {
  BackgroundProgram game({copied_into_game(KV_STAND_IN_GAME_PATH, "rune-bin")},
                         game_.path(), Start::kOnceItSaysSo);
  ASSERT_TRUE(game.started());
  std::map<std::string, std::string> before = files_in(game_.path());
  testing_support::ProgramRun refused = run();
  EXPECT_EQ(refused.output, kRefused);
  EXPECT_EQ(refused.exit_code, 0);
  EXPECT_EQ(files_in(game_.path()), before);
  EXPECT_EQ(read_file(commands_), "<missing>");

  game.end();
  EXPECT_EQ(run().output, testing_support::kUpdated);
  EXPECT_EQ(read_file(game_ / "rune.ini"), testing_support::kPatched);
}

// The stand-in's current folder is the game folder, but its file is not.
TEST_F(RunningGame, ProgramWhoseFileLiesElsewhereDoesNotCount) {
  BackgroundProgram elsewhere({KV_STAND_IN_GAME_PATH}, game_.path(),
                              Start::kOnceItSaysSo);
  ASSERT_TRUE(elsewhere.started());
  EXPECT_EQ(run().output, testing_support::kUpdated);
}

// A second run of the program's own copy in the folder, stopped before its
// first instruction, as one that waits for the first is.
TEST_F(RunningGame, AnotherRunOfTheSameProgramFileDoesNotCount) {
  std::string program = copied_into_game(KV_INST2_PATH, "kv_inst2");
  BackgroundProgram waiting({program}, game_.path(), Start::kStopped);
  ASSERT_TRUE(waiting.started());
  EXPECT_EQ(run(program).output, testing_support::kUpdated);
  EXPECT_EQ(read_file(game_ / "rune.ini"), testing_support::kPatched);
}

}  // namespace
