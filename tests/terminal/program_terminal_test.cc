// The real program on a real terminal: kv_inst2 runs in a tmux pane of a
// tmux server of its own, started by a shell script that prepares the
// screen first, and the tests read the pane's rows and cursor back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/expected_screen.h"
#include "tests/support/files.h"
#include "tests/support/folder_held.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tmux_pane.h"

namespace {

using testing_support::eventually;
using testing_support::ExpectedScreen;
using testing_support::file_exists;
using testing_support::kConfigurationNotFoundReport;
using testing_support::kOriginal;
using testing_support::masked_segment;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::TmuxPane;
using testing_support::write_file;

// How long the program must keep waiting for its key.
constexpr auto kWaitShown = std::chrono::seconds(1);
constexpr int kRows = 25;

constexpr char kNoSection[] = "[Engine.Other]\r\nA=1\r\n";

constexpr char kSuccess[] = "Success! Rune.ini file was updated correctly";
constexpr char kPrompt[] = "Hit any key to return to system";

// The six-line message for a configuration without the section, as it
// wraps on a 40-column screen (capture-pane drops a row's trailing blanks).
const std::vector<std::string> kNotFoundAt40Columns = {
    "ERROR: An unknown error occured",
    "No changes were made, required line was",
    "not found.",
    "Make sure you are running this program f",
    "rom the Rune\\System directory",
    "and that Rune.ini exists in the same dir",
    "ectory as this program.",
    "",
    "If that's not the problem, you'll have t",
    "o make the change manually.",
};

// What the interpreter below says about each command, then the message.
const std::vector<std::string> kTalkedSuccess = {
    "interpreter says: copy rune.ini kvb_rune.bak > nul",
    "interpreter says: copy rune.ini kvb_rune.ini > nul",
    "interpreter says: copy kvo_rune.ini Rune.ini > nul",
    kSuccess,
    "interpreter says: del kvo_rune.ini",
};

// Reads until the value is the expected one or patience runs out; the last
// value read, for the test to compare.
std::string settled(const std::function<std::string()>& read,
                    const std::string& expected) {
  std::string value;
  eventually([&] { return (value = read()) == expected; });
  return value;
}

std::string at(int row, int column, bool shown = true) {
  return std::to_string(row) + "," + std::to_string(column) +
         (shown ? " shown" : " hidden");
}

// How the program is started in the pane.
struct PaneRun {
  int columns = 80;
  int rows = kRows;
  // What the shell prints on the cleared screen before it starts the program.
  std::string screen_before;
  // rune.ini; none: a link to nothing, which fails the run with a report.
  std::optional<std::string> configuration;
  // COMSPEC names a script that says each command line and then hands it to
  // kvcmd; else COMSPEC is unset and the program uses kvcmd beside it.
  bool talking_interpreter = false;
  // Shell redirections of the program's standard handles.
  std::string redirection;
  // After the program, the shell reads what input is left and shows it as
  // "left=[...]".
  bool show_leftover_input = false;
  // The folder is held, as another run holds it, until release_folder().
  bool folder_held = false;
};

// The program in a pane, in the game folder "System" of the test's folder:
// the shell clears the screen, prints the screen before, notes the
// terminal's modes, runs the program and notes its exit code and the modes
// again in files beside the game folder, none of which writes on the
// screen. The promises of the run are checked against the game folder as
// the program found it.
class ProgramInPane {
 public:
  explicit ProgramInPane(const PaneRun& run)
      : pane_(folder_.path(), run.columns, run.rows) {
    std::filesystem::create_directory(game_);
    if (run.configuration)
      write_file(game_ + "/rune.ini", *run.configuration);
    else
      std::filesystem::create_symlink("nowhere.ini", game_ + "/rune.ini");
    write_file(folder_ / "screen.before", run.screen_before);
    if (run.talking_interpreter) write_talking_interpreter();
    if (run.folder_held) held_.emplace(game_);
    write_file(folder_ / "pane.sh", pane_script(run));
    promises_.emplace(game_);
    started_ =
        pane_.start("exec env -u BASH_ENV bash " + quoted(folder_ / "pane.sh"));
  }

  const std::string& game() const { return game_; }
  // The promises, with what the screen shows as what the run said; while
  // the program waits for its key, its lock must be free already.
  void expect_promises_kept() { promises_->expect_kept(pane_.screen()); }

  bool started() const { return started_; }
  bool ended() {
    return eventually([&] { return file_exists(folder_ / "exit.code"); });
  }
  // Waits a while, then tells whether the program still runs.
  bool still_running_after(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
    return !file_exists(folder_ / "exit.code");
  }
  std::string exit_code() { return read_file(folder_ / "exit.code"); }
  std::string modes_before() { return read_file(folder_ / "stty.before"); }
  std::string modes_after() { return read_file(folder_ / "stty.after"); }
  std::string file(const std::string& name) {
    return read_file(game_ + "/" + name);
  }
  bool has(const std::string& name) { return file_exists(game_ + "/" + name); }

  std::string screen_once_it_is(const std::string& expected) {
    return settled([&] { return screen(); }, expected);
  }
  std::string cursor_once_it_is(const std::string& expected) {
    return settled([&] { return pane_.cursor(); }, expected + "\n");
  }
  std::string screen() { return masked_segment(pane_.screen()); }
  void press(const std::string& key) { pane_.send_key(key); }
  void release_folder() { held_.reset(); }

 private:
  std::string pane_script(const PaneRun& run) const {
    const auto in_folder = [&](const char* name) {
      return quoted(folder_ / name);
    };
    std::string script = "printf '\\033[H\\033[2J'\n";
    script += "cat " + in_folder("screen.before") + "\n";
    script += "stty -a > " + in_folder("stty.before") + "\n";
    script += "cd " + quoted(game_) + " || exit\n";
    script += "unset COMSPEC\n";
    if (run.talking_interpreter) {
      script += "export COMSPEC=" + in_folder("interpreter.sh") + "\n";
    }
    script += quoted(KV_INST2_PATH) + " " + run.redirection + "\n";
    script += "code=$?\n";
    script += "stty -a > " + in_folder("stty.after") + "\n";
    script += "echo \"$code\" > " + in_folder("exit.code.new") + " && mv " +
              in_folder("exit.code.new") + " " + in_folder("exit.code") + "\n";
    if (run.show_leftover_input) {
      script += "read -r -s -t 0.5 -n 16 left; echo \"left=[$left]\"\n";
    }
    return script + "exec sleep 60\n";
  }

  void write_talking_interpreter() const {
    const std::string path = folder_ / "interpreter.sh";
    write_file(path, "#!/bin/sh\necho \"interpreter says: $2\"\nexec " +
                         quoted(KVCMD_PATH) + " \"$@\"\n");
    ::chmod(path.c_str(), 0755);
  }

  ScratchFolder folder_;  // outlives the pane, which ends the tmux server
  std::string game_ = folder_ / "System";
  std::optional<testing_support::RunPromises> promises_;
  std::optional<testing_support::FolderHeld> held_;
  TmuxPane pane_;
  bool started_ = false;
};

// Text on rows 1 .. row - 1 that brings the cursor to column 1 of row: a
// marker on the row above it.
std::string marker_above(int row) {
  return std::string(static_cast<std::size_t>(row - 2), '\n') + "marker\n";
}

// ---------------------------------------------------------------------------
// Runs that end by themselves.

struct FinishedRun {
  std::string name;
  PaneRun run;
  std::string screen;  // as ExpectedScreen::text() gives it
  std::string cursor;  // as at() gives it
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

void PrintTo(const FinishedRun& c, std::ostream* out) { *out << c.name; }

class ProgramTerminalRun : public testing::TestWithParam<FinishedRun> {};

TEST_P(ProgramTerminalRun, ShowsItsOutputAndGivesTheTerminalBack) {
  const FinishedRun& c = GetParam();
  ProgramInPane program(c.run);
  if (!program.started()) return testing_support::tmux_did_not_start();
  ASSERT_TRUE(program.ended()) << program.screen();
  EXPECT_EQ(program.exit_code(), "0\n");
  EXPECT_EQ(program.screen_once_it_is(c.screen), c.screen);
  EXPECT_EQ(program.cursor_once_it_is(c.cursor), c.cursor + "\n");
  EXPECT_EQ(program.modes_after(), program.modes_before());
  for (const auto& [name, bytes] : c.files) {
    EXPECT_EQ(program.file(name), bytes) << name;
  }
  program.expect_promises_kept();
}

PaneRun on_screen(std::string screen_before, std::string configuration) {
  PaneRun run;
  run.screen_before = std::move(screen_before);
  run.configuration = std::move(configuration);
  return run;
}

PaneRun at_40_columns(PaneRun run) {
  run.columns = 40;
  return run;
}

PaneRun with_rows(PaneRun run, int rows) {
  run.rows = rows;
  return run;
}

PaneRun with_talking_interpreter(PaneRun run) {
  run.talking_interpreter = true;
  return run;
}

PaneRun redirected(PaneRun run, std::string redirection) {
  run.redirection = std::move(redirection);
  return run;
}

PaneRun with_configuration_not_found(std::string screen_before) {
  PaneRun run;
  run.screen_before = std::move(screen_before);
  return run;
}

// The shell's command line on the last row, with the cursor behind it.
const std::string kCommandLineOnLastRow =
    "first\nsecond\nthird" + std::string(kRows - 3, '\n') + "prompt$ kv_inst2";

const std::vector<std::pair<std::string, std::string>> kPatched = {
    {"rune.ini", testing_support::kPatched}};

INSTANTIATE_TEST_SUITE_P(
    , ProgramTerminalRun,
    testing::Values(
        FinishedRun{"SuccessOnTheRowOfTheCursor",
                    on_screen(marker_above(2), kOriginal),
                    ExpectedScreen().row(1, "marker").row(2, kSuccess).text(),
                    at(3, 1), kPatched},
        // The window, rows 1 to 24, scrolls up once before the first output
        // and the command line on row 25 stays; the message goes to row 24,
        // column 17, where the cursor came to stand, and its own line end
        // scrolls the window once more.
        FinishedRun{"StartedOnTheLastRowTheWindowScrollsAndTheLastRowStays",
                    on_screen(kCommandLineOnLastRow, kOriginal),
                    ExpectedScreen()
                        .row(1, "third")
                        .row(23, std::string(16, ' ') + kSuccess)
                        .row(25, "prompt$ kv_inst2")
                        .text(),
                    at(24, 1), kPatched},
        FinishedRun{"At40ColumnsLongMessagesContinueOnTheNextRow",
                    at_40_columns(on_screen(marker_above(2), kNoSection)),
                    ExpectedScreen()
                        .row(1, "marker")
                        .rows_from(2, kNotFoundAt40Columns)
                        .text(),
                    at(12, 1),
                    {{"rune.ini", kNoSection}}},
        // From row 20 the window scrolls six times, the marker with it.
        FinishedRun{"At40ColumnsWrappingOnTheWindowsBottomRowScrollsIt",
                    at_40_columns(on_screen(marker_above(20), kNoSection)),
                    ExpectedScreen()
                        .row(13, "marker")
                        .rows_from(14, kNotFoundAt40Columns)
                        .text(),
                    at(24, 1),
                    {{"rune.ini", kNoSection}}},
        FinishedRun{"MessageComesBelowWhatTheCommandsShow",
                    with_talking_interpreter(
                        on_screen(marker_above(2), kOriginal)),
                    ExpectedScreen()
                        .row(1, "marker")
                        .rows_from(2, kTalkedSuccess)
                        .text(),
                    at(7, 1), kPatched},
        // The third copy and the deletion leave the terminal's cursor on
        // row 25; each time the program's line end scrolls the window and
        // goes on at its bottom row, and row 25 stays empty.
        FinishedRun{"CommandThatEndsOnTheLastRowGetsALineEnd",
                    with_talking_interpreter(
                        on_screen(marker_above(22), kOriginal)),
                    ExpectedScreen()
                        .row(18, "marker")
                        .rows_from(19, kTalkedSuccess)
                        .text(),
                    at(24, 1), kPatched},
        FinishedRun{
            "WithInputRedirectedTheReportHasNoPrompt",
            redirected(with_configuration_not_found(marker_above(2)), "< /dev/null"),
            ExpectedScreen()
                .row(1, "marker")
                .row(3, kConfigurationNotFoundReport)
                .text(),
            at(4, 1),
            {}},
        FinishedRun{
            "WithOutputRedirectedTheScreenIsLeftAlone",
            redirected(on_screen(marker_above(2), kOriginal),
                       "> ../out.txt"),
            ExpectedScreen().row(1, "marker").text(),
            at(2, 1),
            {{"rune.ini", testing_support::kPatched},
             {"../out.txt", std::string(kSuccess) + "\r\n"}}},
        // On two rows the window is row 1 alone: the scroll before the
        // first output clears it, the message goes to column 17 of it and
        // its line end scrolls it away again.
        FinishedRun{"OnTwoRowsTheWindowOfOneRowScrolls",
                    with_rows(on_screen("earlier\nprompt$ kv_inst2",
                                        kOriginal),
                              2),
                    ExpectedScreen(2).row(2, "prompt$ kv_inst2").text(),
                    at(1, 1), kPatched}),
    [](const testing::TestParamInfo<FinishedRun>& info) {
      return info.param.name;
    });

// ---------------------------------------------------------------------------
// The key prompt after a fatal error.

struct KeyPromptRun {
  std::string name;
  std::string screen_before;
  std::string screen_at_prompt;
  std::string cursor_at_prompt;
  std::string key;  // as tmux send-keys names it
  std::string screen_after;
  std::string cursor_after;
};

void PrintTo(const KeyPromptRun& c, std::ostream* out) { *out << c.name; }

class ProgramTerminalKeyPrompt : public testing::TestWithParam<KeyPromptRun> {};

// The program waits for one key; whatever bytes that key sends, none is
// left for the shell, which shows "left=[]" on the row where the program's
// cursor was given back.
TEST_P(ProgramTerminalKeyPrompt, OneKeyEndsTheWaitAndNothingIsLeftBehind) {
  const KeyPromptRun& c = GetParam();
  PaneRun run = with_configuration_not_found(c.screen_before);
  run.show_leftover_input = true;
  ProgramInPane program(run);
  if (!program.started()) return testing_support::tmux_did_not_start();
  ASSERT_EQ(program.screen_once_it_is(c.screen_at_prompt), c.screen_at_prompt);
  EXPECT_EQ(program.cursor_once_it_is(c.cursor_at_prompt),
            c.cursor_at_prompt + "\n");
  ASSERT_TRUE(program.still_running_after(kWaitShown))
      << "the program did not wait for a key";
  EXPECT_EQ(program.screen(), c.screen_at_prompt);
  program.expect_promises_kept();
  program.press(c.key);
  ASSERT_TRUE(program.ended()) << program.screen();
  EXPECT_EQ(program.exit_code(), "0\n");
  EXPECT_EQ(program.screen_once_it_is(c.screen_after), c.screen_after);
  EXPECT_EQ(program.cursor_once_it_is(c.cursor_after), c.cursor_after + "\n");
  EXPECT_EQ(program.modes_after(), program.modes_before());
  EXPECT_EQ(program.file("kvb_rune.bak"), "");
  EXPECT_FALSE(program.has("kvo_rune.ini"));
  program.expect_promises_kept();
}

// A run that waits for its key has closed its files and given the folder
// up: a second run in the same folder does not wait for that key, but ends
// at once with its own outcome, here the same report.
TEST(ProgramTerminalKeyWait, RunWaitingForItsKeyHoldsNobodyUp) {
  ProgramInPane program(with_configuration_not_found(marker_above(2)));
  if (!program.started()) return testing_support::tmux_did_not_start();
  ASSERT_TRUE(eventually([&] {
    return program.screen().find(kPrompt) != std::string::npos;
  })) << program.screen();
  ASSERT_TRUE(program.still_running_after(kWaitShown));
  program.expect_promises_kept();
  testing_support::RunPromises promises(program.game());
  std::string second = testing_support::kv_inst2_says(program.game());
  promises.expect_kept(second);
  EXPECT_EQ(second, testing_support::report("File not found"));
  program.press("x");
  EXPECT_TRUE(program.ended()) << program.screen();
}

// The report and the prompt below the marker; while the program waits its
// cursor stays hidden behind the prompt.
KeyPromptRun below_marker(std::string name, std::string key) {
  ExpectedScreen at_prompt;
  at_prompt.row(1, "marker")
      .row(3, kConfigurationNotFoundReport)
      .row(5, kPrompt);
  ExpectedScreen after = at_prompt;
  after.row(6, "left=[]");
  return {std::move(name), marker_above(2), at_prompt.text(), at(5, 32, false),
          std::move(key),  after.text(),    at(7, 1)};
}

// The report's own line ends run on to row 25, over the command line, and
// scroll the whole screen; the program's cursor, which each line end keeps
// to the window, is given back on row 24, where the prompt now stands, and
// the shell writes over the prompt.
KeyPromptRun from_the_last_row() {
  return {"StartedOnTheLastRow",
          kCommandLineOnLastRow,
          ExpectedScreen()
              .row(23, kConfigurationNotFoundReport)
              .row(25, kPrompt)
              .text(),
          at(25, 32, false),
          "x",
          ExpectedScreen()
              .row(22, kConfigurationNotFoundReport)
              .row(24, "left=[] key to return to system")
              .text(),
          at(25, 1)};
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramTerminalKeyPrompt,
    testing::Values(below_marker("Letter", "x"), below_marker("CtrlC", "C-c"),
                    below_marker("ArrowKeyOfThreeBytes", "Up"),
                    below_marker("FunctionKeyOfFiveBytes", "F5"),
                    from_the_last_row()),
    [](const testing::TestParamInfo<KeyPromptRun>& info) {
      return info.param.name;
    });

// ---------------------------------------------------------------------------
// A long wait for a folder that another run holds.

// The word of the wait is a line of the console, as the outcome is, which
// follows it on the next row.
TEST(ProgramTerminalWait, LongWaitForTheFolderIsSaidAboveTheOutcome) {
  PaneRun run = on_screen(marker_above(2), kOriginal);
  run.folder_held = true;
  ProgramInPane program(run);
  if (!program.started()) return testing_support::tmux_did_not_start();
  constexpr char kWaiting[] = "Waiting for another run in this folder to end...";
  const std::string waiting =
      ExpectedScreen().row(1, "marker").row(2, kWaiting).text();
  ASSERT_EQ(program.screen_once_it_is(waiting), waiting);
  EXPECT_TRUE(program.still_running_after(std::chrono::milliseconds(200)));
  program.release_folder();
  ASSERT_TRUE(program.ended()) << program.screen();
  EXPECT_EQ(program.exit_code(), "0\n");
  const std::string done = ExpectedScreen()
                               .row(1, "marker")
                               .row(2, kWaiting)
                               .row(3, kSuccess)
                               .text();
  EXPECT_EQ(program.screen_once_it_is(done), done);
  EXPECT_EQ(program.cursor_once_it_is(at(4, 1)), at(4, 1) + "\n");
  EXPECT_EQ(program.modes_after(), program.modes_before());
  EXPECT_EQ(program.file("rune.ini"), testing_support::kPatched);
  program.expect_promises_kept();
}

}  // namespace
