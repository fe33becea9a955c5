// The Windows program on a real console: Wine's cmd.exe runs in a tmux pane
// of 80 by 25 and starts kv_inst2.exe from the game folder, as a user does.
// (A program that Wine starts straight from a Linux shell sees its cursor at
// the top left, whatever the terminal shows.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/expected_screen.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tmux_pane.h"

namespace {

using testing_support::eventually;
using testing_support::ExpectedScreen;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::write_file;

constexpr auto kWinePatience = std::chrono::seconds(30);
constexpr char kOriginal[] = "[Engine.GameEngine]\r\nA=1\r\n\r\n";
constexpr char kPatched[] =
    "[Engine.GameEngine]\r\nA=1\r\nServerPackages=StoneSpiralEditions\r\n"
    "\r\n";
constexpr char kSuccess[] = "Success! Rune.ini file was updated correctly";
constexpr char kProgram[] = "kv_inst2.exe";

// The path as Wine shows it to a Windows program: on drive Z:.
std::string on_drive_z(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

class WineConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(KV_WINDOWS_PROGRAM_PATH, game_ / kProgram);
    if (!pane_.start("cd " + quoted(game_.path()) +
                     " && WINEDEBUG=-all exec /usr/bin/wine cmd"))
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

  // The screen once it is as expected, or as it is when patience runs out;
  // the report's segment, which differs between runs, shows as ****.
  std::string screen_once_it_is(const std::string& expected) {
    static const std::regex kSegment("at address [0-9A-F]{4}:");
    std::string screen;
    eventually(
        [&] {
          screen = std::regex_replace(pane_.screen(), kSegment,
                                      "at address ****:");
          return screen == expected;
        },
        kWinePatience);
    return screen;
  }

  testing_support::ScratchFolder game_;
  testing_support::TmuxPane pane_{game_.path()};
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

// The report of a failure waits for one key; the key ends the program, and
// nothing of it is left for cmd.exe (Up would bring back the command line).
// "File not found." and the empty line after it are cmd.exe's own, from the
// copy of the missing configuration into the first backup. (Ctrl-C is no
// case here: in a terminal, Wine ends itself at Ctrl-C, even at cmd.exe's
// own prompt.)
class WineKeyPrompt : public WineConsole,
                      public testing::WithParamInterface<const char*> {};

TEST_P(WineKeyPrompt, ReportWaitsForOneKeyAndTheKeyEndsTheRun) {
  clear_screen();
  enter(kProgram);
  ExpectedScreen waiting;
  waiting.row(2, prompt_ + kProgram)
      .row(3, "File not found.")
      .row(6, testing_support::kMissingConfigurationReport)
      .row(8, "Hit any key to return to system");
  EXPECT_EQ(screen_once_it_is(waiting.text()), waiting.text());
  EXPECT_TRUE(eventually([&] { return pane_.cursor() == "8,32 hidden\n"; }))
      << pane_.cursor();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(screen_once_it_is(waiting.text()), waiting.text());
  pane_.send_key(GetParam());
  ExpectedScreen ended = waiting;
  ended.row(10, prompt_);
  EXPECT_EQ(screen_once_it_is(ended.text()), ended.text());
  const std::string behind_prompt =
      "10," + std::to_string(prompt_.size() + 1) + " shown\n";
  EXPECT_TRUE(eventually([&] { return pane_.cursor() == behind_prompt; }))
      << pane_.cursor();
}

INSTANTIATE_TEST_SUITE_P(, WineKeyPrompt, testing::Values("x", "F5", "Up"),
                         [](const testing::TestParamInfo<const char*>& key) {
                           return std::string(key.param) == "x" ? "Letter"
                                                                : key.param;
                         });

}  // namespace
