// The drawing that the terminal display test reads back from a tmux pane,
// where this program runs: it draws, writes what the attach found into
// FOLDER/report, moves the cursor once FOLDER/go appears and tells so in
// FOLDER/done, then waits for FOLDER/end.
//   kv_terminal_display_driver FOLDER
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/tests/display_report.h"
#include "platform/posix/terminal_display.h"
#include "tests/support/files.h"
#include "tests/support/tmux_pane.h"

namespace {

using testing_support::appears;
using testing_support::write_file;

// The screen before the display attaches: two rows at the top, a command
// line on the last row with the cursor behind it.
constexpr char kScreenBefore[] =
    "\x1b[H\x1b[2J"
    "first row\x1b[2;1Hsecond row"
    "\x1b[25;1Hprompt> kv_inst2";

void draw(const std::string& folder) {
  const std::string before = kScreenBefore;
  if (::write(STDOUT_FILENO, before.data(), before.size()) < 0) return;
  platform::posix::TerminalDisplay display;
  const std::string attach = display_report::describe_attach(display);
  display.write_cells({10, 71}, "0123456789", 0x07);
  display.write_cells({24, 1}, "bottom of window", 0x07);
  display.scroll_up(1, 24, 0x07);
  display.write_cells({5, 3}, "after scroll", 0x07);
  display.place_cursor({12, 7}, platform::kHiddenCursor);
  write_file(folder + "/report",
             attach + " then=" + display_report::describe(display.cursor()));
  if (!appears(folder + "/go")) return;
  display.place_cursor({13, 2}, platform::kNormalCursor);
  write_file(folder + "/done", "");
  appears(folder + "/end");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv_terminal_display_driver FOLDER\n");
    return 2;
  }
  draw(argv[1]);
  return 0;
}
