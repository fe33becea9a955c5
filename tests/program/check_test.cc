// kv_inst2 --check: one line and an exit code for each state in which it
// finds the folder, and the folder as it was: no file made or changed, no
// command run, and a folder that another run holds is not waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/folder_held.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundProgram;
using testing_support::ProgramRun;
using testing_support::ScratchFolder;
using testing_support::write_file;

// What is in the folder, down to what a look could change of a file: each
// name with its type and permission bits, its time of change and its bytes.
std::map<std::string, std::string> state_of(const std::string& folder) {
  std::map<std::string, std::string> state;
  // A folder that is gone gives an empty map. In the case that removes the folder, the map taken
  // before the look is empty too, as nothing was set up there, so the two compare equal.
  if (!fs::exists(folder)) return state;
  for (const auto& [name, bytes] : testing_support::files_in(folder)) {
    // lstat describes a link itself and not the file it leads to, so a link swapped for a file
    // shows in the type bits.
    struct stat info {};
    lstat((folder + "/" + name).c_str(), &info);
    // The parts are only compared for equality, so the mode stands in decimal and the nanoseconds
    // without leading zeros. The time makes a rewrite with the same bytes show as a change.
    state[name] = std::to_string(info.st_mode) + " " +
                  std::to_string(info.st_mtim.tv_sec) + "." +
                  std::to_string(info.st_mtim.tv_nsec) + " " + bytes;
  }
  return state;
}

// The expected lines are compared with the whole output, line end included, so a second line or a
// bare \n fails the case.
const std::string kPresent =
    "rune.ini has the required line: a run would change nothing.\r\n";
const std::string kMissing =
    "rune.ini lacks the required line: a run would add it.\r\n";
const std::string kReadOnly =
    "rune.ini lacks the required line and is read-only: a run could not add "
    "it.\r\n";
const std::string kNoSection =
    "rune.ini has no [Engine.GameEngine] section that a run finds: a run "
    "would change nothing.\r\n";
const std::string kNoConfiguration =
    "There is no rune.ini here: a run would change nothing.\r\n";
const std::string kHalfUnit =
    "rune.ini is UTF-16 that ends in half a character: a run would change "
    "nothing.\r\n";
const std::string kCutInstall =
    "rune.ini is an install cut short: a run would complete it.\r\n";

// One row of the table. The exit codes fall into four groups: 0 when the line is there, 1 when a
// run would change rune.ini (add the line or complete an install), 2 when a run finds nothing it
// could patch, 3 when something stands in its way, such as a read-only file or a running program.
struct CheckCase {
  const char* state;
  // Runs before the folder's state is recorded, so what it makes counts as already there.
  std::function<void(const ScratchFolder& game)> set_up;
  std::string output;  // the report's address masked
  int exit_code;
  // How the look is started in the game folder; none: as it stands.
  std::function<ProgramRun(const std::vector<std::string>& command,
                           const ScratchFolder& game)>
      start = {};
};

void configuration(const ScratchFolder& game, const std::string& bytes) {
  write_file(game / "rune.ini", bytes);
}

// The look by a user whom the file's modes bind: the test user, when the
// test runs as root, who ignores them, in a folder of the test user's.
void of_a_user_bound_by_modes(const ScratchFolder& game) {
  // Without root, the files already belong to a user whom their modes bind, and nothing needs to
  // change hands.
  if (!testing_support::running_as_root()) return;
  testing_support::give_to(game.path(), testing_support::TestUser::kTest);
  testing_support::give_to(game / "rune.ini", testing_support::TestUser::kTest);
}
ProgramRun as_a_user_bound_by_modes(const std::vector<std::string>& command,
                                    const ScratchFolder& game) {
  if (!testing_support::running_as_root())
    return testing_support::run_program(command, game.path());
  // Keeps the last two words, the program and --check, and drops env, COMSPEC and timeout before
  // them. The command must therefore go on ending in exactly these two.
  std::vector<std::string> arguments(command.end() - 2, command.end());
  return testing_support::run_as(testing_support::TestUser::kTest, arguments,
                                 game.path());
}

// The look in a folder that was removed after it went there.
ProgramRun in_a_removed_folder(const std::vector<std::string>& command,
                               const ScratchFolder& game) {
  // The shell starts in the folder, removes it by its full path, since rmdir refuses ".", and then
  // becomes the look, which keeps the removed folder as its working directory. The last "sh" fills
  // $0, so that "$@" is the command alone. rmdir takes only an empty folder; with a file in it, &&
  // would keep the look from starting.
  std::vector<std::string> words = {"/bin/sh", "-c",
                                    "rmdir \"$PWD\" && exec \"$@\"", "sh"};
  words.insert(words.end(), command.begin(), command.end());
  return testing_support::run_program(words, game.path());
}

// The look while a stand-in for the game, a file of the folder, runs from
// it.
ProgramRun while_a_game_runs(const std::vector<std::string>& command,
                             const ScratchFolder& game) {
  BackgroundProgram running({game / "rune-bin"}, game.path(),
                            BackgroundProgram::Start::kOnceItSaysSo);
  // ASSERT_TRUE would not compile here, as it returns without a value.
  EXPECT_TRUE(running.started());
  return testing_support::run_program(command, game.path());
}

TEST(Check, SaysWhatARunWouldDoAndChangesNothing) {
  const std::vector<CheckCase> cases = {
      {"the line there",
       [](const ScratchFolder& g) { configuration(g, testing_support::kPatched); },
       kPresent, 0},
      {"the line there, rune.ini read-only",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::kPatched);
         // Made read-only after the write, which the mode could otherwise refuse. With the line
         // there the answer stays 0: read-only counts only when there is something to add.
         testing_support::make_read_only(g / "rune.ini");
       },
       kPresent, 0},
      {"the line missing",
       [](const ScratchFolder& g) { configuration(g, testing_support::kOriginal); },
       kMissing, 1},
      {"the line missing, every earlier file there",
       [](const ScratchFolder& g) {
         // Here rune.ini is whole, so the earlier files, even a partial kvo_rune.ini, do not alter
         // the answer. In the next case rune.ini is just the first 40 bytes of kPatched and
         // kvo_rune.ini holds all of it, which makes it an install cut short.
         configuration(g, testing_support::kOriginal);
         write_file(g / "kvb_rune.bak", testing_support::kOriginal);
         write_file(g / "kvb_rune.ini", testing_support::kOriginal);
         write_file(g / "kvo_rune.ini", "partial");
       },
       kMissing, 1},
      {"an install cut short, rune.ini left torn",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::kPatched.substr(0, 40));
         write_file(g / "kvb_rune.bak", testing_support::kOriginal);
         write_file(g / "kvb_rune.ini", testing_support::kOriginal);
         write_file(g / "kvo_rune.ini", testing_support::kPatched);
       },
       kCutInstall, 1},
      {"no section",
       [](const ScratchFolder& g) { configuration(g, "[Core.System]\r\n\r\n"); },
       kNoSection, 2},
      {"no rune.ini", [](const ScratchFolder&) {}, kNoConfiguration, 2},
      {"UTF-16, the line there",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::in_utf16(testing_support::kPatched));
       },
       kPresent, 0},
      {"UTF-16, the line missing",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::in_utf16(testing_support::kOriginal));
       },
       kMissing, 1},
      {"UTF-16 with the high byte first, the line missing",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::in_utf16(testing_support::kOriginal,
                                   host::ByteOrder::kHighFirst));
       },
       kMissing, 1},
      {"UTF-16, no section",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::in_utf16("[Core.System]\r\n\r\n"));
       },
       kNoSection, 2},
      {"UTF-16, the line missing, an odd last byte",
       [](const ScratchFolder& g) {
         // UTF-16 takes two bytes a unit, so one more byte makes the length odd. This finding goes
         // before the others: the answer is 2 here and not 1, in the next case not 0, and with a
         // read-only file not 3.
         configuration(g, testing_support::in_utf16(testing_support::kOriginal) + "\r");
       },
       kHalfUnit, 2},
      {"UTF-16, the line there, an odd last byte",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::in_utf16(testing_support::kPatched) + "S");
       },
       kHalfUnit, 2},
      {"UTF-16, the line missing, an odd last byte, rune.ini read-only",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::in_utf16(testing_support::kOriginal) + "\r");
         testing_support::make_read_only(g / "rune.ini");
       },
       kHalfUnit, 2},
      {"the folder removed", [](const ScratchFolder&) {}, kNoConfiguration, 2,
       in_a_removed_folder},
      {"the line missing, rune.ini read-only",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::kOriginal);
         testing_support::make_read_only(g / "rune.ini");
       },
       kReadOnly, 3},
      {"rune.ini unreadable",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::kOriginal);
         // With no permission bits even the owner cannot open the file, but root can, which is why
         // this case has its own way to start the look.
         fs::permissions(g / "rune.ini", fs::perms::none);
         of_a_user_bound_by_modes(g);
       },
       testing_support::report("Path/File access error"), 3,
       as_a_user_bound_by_modes},
      {"rune.ini a folder",
       [](const ScratchFolder& g) { fs::create_directory(g / "rune.ini"); },
       testing_support::report("Path/File access error"), 3},
      {"a program runs from the folder",
       [](const ScratchFolder& g) {
         configuration(g, testing_support::kOriginal);
         fs::copy_file(KV_STAND_IN_GAME_PATH, g / "rune-bin");
       },
       "rune-bin is running from this folder: a run would touch nothing.\r\n", 3,
       while_a_game_runs},
  };
  // Kept apart from the game folder, where these files would show up in its state.
  ScratchFolder tools;
  const std::string interpreter = tools / "interpreter";
  const std::string commands = tools / "commands";  // the command lines run
  // Appends its arguments to the record each time it is started, so the record comes into being
  // with the first command.
  write_file(interpreter, "#!/bin/sh\necho \"$*\" >> " + commands + "\n");
  chmod(interpreter.c_str(), 0755);
  // Longer than a look takes, far shorter than a wait for the folder.
  const std::vector<std::string> command = {
      "/usr/bin/env", "COMSPEC=" + interpreter, "/usr/bin/timeout", "20",
      KV_INST2_PATH, "--check"};
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.state);
    ScratchFolder game;
    c.set_up(game);
    // Taken after the set-up and before anything else touches the folder.
    const std::map<std::string, std::string> before = state_of(game.path());
    testing_support::RunPromises promises(game.path());
    // Held while the look runs. A look that waited for the folder would be ended by timeout after
    // 20 seconds with exit code 124, which no case expects. The optional lets the hold end before
    // the block does.
    std::optional<testing_support::FolderHeld> held(game.path());
    ProgramRun look = c.start ? c.start(command, game)
                              : testing_support::run_program(command, game.path());
    held.reset();
    // A folder that is gone holds no promise.
    if (fs::exists(game.path())) promises.expect_kept(look.output);
    EXPECT_EQ(testing_support::masked_address(look.output), c.output);
    EXPECT_EQ(look.exit_code, c.exit_code);
    EXPECT_EQ(state_of(game.path()), before);
  }
  // One record serves all cases, so a single command run in any of them would have created it.
  EXPECT_EQ(testing_support::read_file(commands), "<missing>");
}

}  // namespace
