// The Windows program on a real console: Wine's cmd.exe runs in a tmux pane
// of 80 by 25 and starts kv_inst2.exe from the game folder, as a user does;
// or a shell in the pane starts it, which gives it a console of its own.
// (A program that Wine starts straight from a Linux shell sees its cursor at
// the top left, whatever the terminal shows.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/configurations.h"
#include "tests/support/expected_screen.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tmux_pane.h"
#include "tests/wine/windows_program.h"

namespace {

using testing_support::eventually;
using testing_support::ExpectedScreen;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::write_file;

constexpr auto kWinePatience = std::chrono::seconds(30);
constexpr char kSuccess[] = "Success! Rune.ini file was updated correctly";
constexpr char kProgram[] = "kv_inst2.exe";

// The path as Wine shows it to a Windows program: on drive Z:.
std::string on_drive_z(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

// The program in the game folder, and a pane that runs a shell command there.
class WinePane : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(KV_WINDOWS_PROGRAM_PATH, game_ / kProgram);
  }

  bool start_in_game(const std::string& command) {
    return pane_.start("cd " + quoted(game_.path()) + " && WINEDEBUG=" +
                       testing_support::kWineDebug + " " + command);
  }

  // The screen once it is as expected, or as it is when patience runs out;
  // a report's address shows as ****:****, how the run failed and not where
  // (the tests of the Linux program check the offsets).
  std::string screen_once_it_is(const std::string& expected) {
    std::string screen;
    eventually(
        [&] {
          screen = testing_support::masked_address(pane_.screen());
          return screen == expected;
        },
        kWinePatience);
    return screen;
  }

  testing_support::ScratchFolder game_;
  testing_support::TmuxPane pane_{game_.path()};
};

class WineConsole : public WinePane {
 protected:
  void SetUp() override {
    WinePane::SetUp();
    if (!start_in_game("exec /usr/bin/wine cmd"))
      return testing_support::tmux_did_not_start();
    ASSERT_TRUE(eventually(
        [&] { return pane_.screen().find(prompt_) != std::string::npos; },
        kWinePatience))
        << pane_.screen();
  }

  void enter(const std::string& line) {
    pane_.send_key(line);
    pane_.send_key("Enter");
  }

  // cls leaves cmd.exe's prompt on row 2, below its own empty line.
  void clear_screen() {
    enter("cls");
    ASSERT_EQ(screen_once_it_is(ExpectedScreen().row(2, prompt_).text()),
              ExpectedScreen().row(2, prompt_).text());
  }

  std::string prompt_ = on_drive_z(game_.path()) + ">";
};

TEST_F(WineConsole, MessageOnTheRowBelowTheCommand) {
  write_file(game_ / "rune.ini", kOriginal);
  clear_screen();
  enter(kProgram);
  std::string expected = ExpectedScreen()
                             .row(2, prompt_ + kProgram)
                             .row(3, kSuccess)
                             .row(5, prompt_)
                             .text();
  EXPECT_EQ(screen_once_it_is(expected), expected);
  EXPECT_EQ(read_file(game_ / "rune.ini"), kPatched);
}

// Started on the last row, the program scrolls the window of rows 1 to 24
// up before its first output and writes on row 24; its line end there
// scrolls the window once more. Row 25 stays for cmd.exe's prompt.
TEST_F(WineConsole, StartedOnTheLastRowTheWindowScrollsAndTheLastRowStays) {
  write_file(game_ / "rune.ini", kOriginal);
  clear_screen();
  enter("for /L %i in (1,1,30) do @echo line %i");
  ExpectedScreen before;
  for (int line = 8; line <= 30; ++line) before.row(line - 7, "line " + std::to_string(line));
  before.row(25, prompt_);
  ASSERT_EQ(screen_once_it_is(before.text()), before.text());
  enter(kProgram);
  ExpectedScreen after;
  for (int line = 11; line <= 30; ++line) after.row(line - 10, "line " + std::to_string(line));
  after.row(22, prompt_ + kProgram).row(23, kSuccess).row(25, prompt_);
  EXPECT_EQ(screen_once_it_is(after.text()), after.text());
}

// The report of a failure (here a read-only work file left behind, which
// the scan cannot write after the first backup's copy) waits for one key,
// the cursor hidden; the key ends the program, and nothing of it is left
// for cmd.exe (Up would bring back the command line). (Ctrl-C is no case
// here: in a terminal, Wine ends itself at Ctrl-C, even at cmd.exe's own
// prompt.)
class WineKeyPrompt : public WineConsole,
                      public testing::WithParamInterface<const char*> {};

TEST_P(WineKeyPrompt, ReportWaitsForOneKeyAndTheKeyEndsTheRun) {
  write_file(game_ / "rune.ini", kOriginal);
  write_file(game_ / "kvo_rune.ini", "leftover\r\n");
  testing_support::make_read_only(game_ / "kvo_rune.ini");
  clear_screen();
  enter(kProgram);
  ExpectedScreen waiting;
  waiting.row(2, prompt_ + kProgram)
      .row(4, "Path/File access error in module KV_INST2 at address ****:****")
      .row(6, "Hit any key to return to system");
  EXPECT_EQ(screen_once_it_is(waiting.text()), waiting.text());
  EXPECT_TRUE(eventually([&] { return pane_.cursor() == "6,32 hidden\n"; }))
      << pane_.cursor();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(screen_once_it_is(waiting.text()), waiting.text());
  pane_.send_key(GetParam());
  ExpectedScreen ended = waiting;
  ended.row(8, prompt_);
  EXPECT_EQ(screen_once_it_is(ended.text()), ended.text());
  const std::string behind_prompt =
      "8," + std::to_string(prompt_.size() + 1) + " shown\n";
  EXPECT_TRUE(eventually([&] { return pane_.cursor() == behind_prompt; }))
      << pane_.cursor();
}

INSTANTIATE_TEST_SUITE_P(, WineKeyPrompt, testing::Values("x", "F5", "Up"),
                         [](const testing::TestParamInfo<const char*>& key) {
                           return std::string(key.param) == "x" ? "Letter"
                                                                : key.param;
                         });

// Started straight from a Linux shell, the program has the console to
// itself, as when it is double-clicked in Explorer: the console would close
// with it, so it waits for one key after "Success!" too. (The program sees
// its cursor at the top left.) It has given the folder up by then: a second
// run there (a second double-click) does not wait for that key but ends at
// once with its own outcome. The shell says when the first has ended.
TEST_F(WinePane, ConsoleOfItsOwnWaitsForOneKeyAfterSuccess) {
  write_file(game_ / "rune.ini", kOriginal);
  ASSERT_TRUE(start_in_game("/usr/bin/wine " + std::string(kProgram) +
                            "; echo ended; exec sleep 600"));
  ExpectedScreen waiting;
  waiting.row(1, kSuccess).row(3, "Hit any key to return to system");
  EXPECT_EQ(screen_once_it_is(waiting.text()), waiting.text());
  EXPECT_TRUE(eventually([&] { return pane_.cursor() == "3,32 hidden\n"; }))
      << pane_.cursor();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(screen_once_it_is(waiting.text()), waiting.text());
  EXPECT_EQ(read_file(game_ / "rune.ini"), kPatched);
  // The same file: a program running from the folder would keep it out.
  EXPECT_EQ(
      testing_support::run_windows_program(game_.path(), {}, game_ / kProgram)
          .output,
      testing_support::kAlreadyPresent);
  pane_.send_key("x");
  ExpectedScreen ended = waiting;
  ended.row(4, "ended");
  EXPECT_EQ(screen_once_it_is(ended.text()), ended.text());
}

// A console shared with cmd.exe, or standard input that is not the
// console, stays as it was: the program ends without a prompt.
class WineSharedConsole : public WinePane,
                          public testing::WithParamInterface<const char*> {};

TEST_P(WineSharedConsole, EndsWithoutAPrompt) {
  write_file(game_ / "rune.ini", kOriginal);
  ASSERT_TRUE(start_in_game(std::string(GetParam()) +
                            "; echo ended; exec sleep 600"));
  std::string expected =
      ExpectedScreen().row(1, kSuccess).row(2, "ended").text();
  EXPECT_EQ(screen_once_it_is(expected), expected);
  EXPECT_EQ(read_file(game_ / "rune.ini"), kPatched);
}

INSTANTIATE_TEST_SUITE_P(
    , WineSharedConsole,
    testing::Values("/usr/bin/wine cmd /c kv_inst2.exe",
                    "/usr/bin/wine kv_inst2.exe < /dev/null"),
    [](const testing::TestParamInfo<const char*>& command) {
      return command.index == 0 ? std::string("FromCmd")
                                : std::string("InputRedirected");
    });

}  // namespace
