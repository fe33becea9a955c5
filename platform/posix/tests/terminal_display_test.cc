/*
 * These tests run a terminal display against two kinds of terminal. In most of them a forked child
 * attaches to a pseudo-terminal while the test, on the master side, waits for each cursor query,
 * types a reply or stays silent, and then compares the text the child sent back through a pipe.
 * Queries and replies have to alternate in the order the child asks. The last test runs the
 * drawing driver in tmux and keeps in step with it through files in a shared folder: report, go,
 * done and end.
 */
#include "platform/posix/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/tests/display_report.h"
#include "tests/support/files.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using display_report::describe_attach;
using platform::posix::TerminalDisplay;
using testing_support::appears;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::TmuxPane;
using testing_support::write_file;

// How long a read from the pseudo-terminal waits for bytes.
constexpr auto kPatience = std::chrono::seconds(5);
constexpr char kCursorQuery[] = "\x1b[6n";

void write_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
}

// A child process whose controlling terminal and standard output are a new
// pseudo-terminal; the test plays the terminal on its master side.
class PseudoTerminalChild {
 public:
  // A failure on the way returns early and leaves child_ at -1, so the tests check started()
  // before anything else.
  PseudoTerminalChild(int columns, int rows,
                      const std::function<std::string()>& work) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      return;
    }
    // The size is set before the fork, so the child finds it in place from its first look. 0 by 0
    // plays a terminal that tells no size.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
    const std::string slave_name = ::ptsname(master_);
    int report[2];
    if (::pipe(report) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(report[0]);
      // This does not return, so the child never runs on into the parent's code or the test
      // runner.
      run_child(slave_name, report[1], work);
    }
    ::close(report[1]);
    // With the parent's copy of the write end closed, the child's exit closes the last one, which
    // gives report() its end of file.
    report_ = report[0];
  }
  ~PseudoTerminalChild() {
    // The child may still be waiting for a reply, so it is killed first. Until waitpid its process
    // id cannot go to another process, even if it ended long ago.
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (report_ >= 0) ::close(report_);
    if (master_ >= 0) ::close(master_);
  }
  // A copy would kill the same child and close the same descriptors a second time.
  PseudoTerminalChild(const PseudoTerminalChild&) = delete;
  PseudoTerminalChild& operator=(const PseudoTerminalChild&) = delete;

  bool started() const { return child_ > 0; }

  // Waits for the child's next cursor position query.
  bool await_query() {
    // The query may come in pieces or behind other output, so the chunks are gathered until it
    // shows. Whatever was read behind it is dropped with this string, so each query is answered
    // before the next is awaited.
    std::string seen;
    while (seen.find(kCursorQuery) == std::string::npos) {
      if (!read_some(master_, seen)) return false;
    }
    return true;
  }
  void answer(const std::string& reply) { write_text(master_, reply); }

  // What the child handed back before it ended.
  std::string report() {
    std::string text;
    // Ends at end of file, or when nothing comes for kPatience; the text is then what had arrived
    // so far.
    while (read_some(report_, text)) {
    }
    return text;
  }

 private:
  [[noreturn]] static void run_child(const std::string& slave_name, int report,
                                     const std::function<std::string()>& work) {
    ::setsid();
    // After setsid the child has no controlling terminal, and opening the slave without O_NOCTTY
    // gives it this one. The two steps cannot change places.
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    // _exit leaves out the exit handlers and the unflushed output copied from the parent.
    if (slave < 0 || ::dup2(slave, STDOUT_FILENO) < 0) ::_exit(2);
    const std::string text = work();
    if (::write(report, text.data(), text.size()) < 0) ::_exit(3);
    ::_exit(0);
  }

  static bool read_some(int fd, std::string& into) {
    pollfd ready{fd, POLLIN, 0};
    const auto patience =
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience);
    // 0 means that the wait ran out and -1 that it failed; both count as nothing read.
    if (::poll(&ready, 1, static_cast<int>(patience.count())) <= 0) {
      return false;
    }
    char chunk[256];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  int report_ = -1;
  pid_t child_ = -1;
};

tcflag_t local_modes() {
  // Zeroed first, so a failed tcgetattr yields 0, a value without ECHO.
  termios modes{};
  ::tcgetattr(STDOUT_FILENO, &modes);
  return modes.c_lflag;
}

// Runs the attach in the child and notes whether the terminal's local modes
// (echo, line editing) came back as they were.
std::string attach_and_check_modes() {
  const tcflag_t before = local_modes();
  TerminalDisplay display;
  const std::string attach = describe_attach(display);
  // Two failed looks would both give 0 and compare equal; asking for ECHO in the first rules that
  // out.
  const bool restored = local_modes() == before && (before & ECHO) != 0;
  return attach + (restored ? " modes-restored" : " modes-changed");
}

TEST(TerminalDisplay, AttachTakesTheSizeAndTheCursorFromTheTerminal) {
  PseudoTerminalChild child(100, 30, attach_and_check_modes);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.await_query());
  child.answer("\x1b[7;9R");
  ASSERT_TRUE(child.await_query());  // the cursor asked for afterwards
  // The word before the reply plays keys typed meanwhile. The report must show 8,2 from this
  // reply, not 7,9 from the first.
  child.answer("typed\x1b[8;2R");
  EXPECT_EQ(child.report(),
            "attached=1 mode=100x30 usable cursor=8,2 shape=0707 "
            "modes-restored");
}

TEST(TerminalDisplay, ATerminalThatTellsNoSizeCountsAs80By25) {
  PseudoTerminalChild child(0, 0, attach_and_check_modes);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.await_query());
  child.answer("\x1b[1;1R");
  ASSERT_TRUE(child.await_query());
  child.answer("\x1b[1;1R");
  EXPECT_EQ(child.report(),
            "attached=1 mode=80x25 usable cursor=1,1 shape=0707 "
            "modes-restored");
}

// The second query gets no reply, so the position expected is the 7,9 given during the attach.
TEST(TerminalDisplay, CursorIsTheLastKnownWhenTheTerminalStopsAnswering) {
  PseudoTerminalChild child(80, 25, attach_and_check_modes);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.await_query());
  child.answer("\x1b[7;9R");
  ASSERT_TRUE(child.await_query());
  EXPECT_EQ(child.report(),
            "attached=1 mode=80x25 usable cursor=7,9 shape=0707 "
            "modes-restored");
}

TEST(TerminalDisplay, AttachFailsWhenTheTerminalDoesNotAnswer) {
  PseudoTerminalChild child(80, 25, [] {
    // The modes are compared inside the child, since a failed attach must also leave the terminal
    // as it was.
    const tcflag_t before = local_modes();
    TerminalDisplay display;
    const bool attached = display.attach();
    return std::string(attached ? "attached" : "not attached") +
           (local_modes() == before ? " modes-restored" : " modes-changed");
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.await_query());
  EXPECT_EQ(child.report(), "not attached modes-restored");
}

TEST(TerminalDisplay, AttachFailsWithoutAControllingTerminal) {
  PseudoTerminalChild child(80, 25, [] {
    // Giving up the terminal hangs up the session that this child leads.
    ::signal(SIGHUP, SIG_IGN);
    // TIOCNOTTY needs standard output to be the terminal still, so /dev/null takes its place only
    // afterwards. Then neither way leads to a terminal.
    const int no_terminal = ::open("/dev/null", O_RDWR);
    ::ioctl(STDOUT_FILENO, TIOCNOTTY);
    ::dup2(no_terminal, STDOUT_FILENO);
    TerminalDisplay display;
    return std::string(display.attach() ? "attached" : "not attached");
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.report(), "not attached");
}

// ---------------------------------------------------------------------------
// The real drawing, in a terminal emulator: the drawing driver runs in a
// tmux pane, and the test reads the pane back.

// The pane once the driver has drawn over its screen before.
std::string expected_screen() {
  // Rows count from 0 here and from 1 in the driver. Scrolling rows 1 to 24 drops "first row" and
  // takes the digits from row 10 to row 9, index 8, and the bottom text from row 24 to index 22.
  // Row 25 lies outside the band and stays. "after scroll" was written after the scroll, so it
  // stands where it was put, at row 5, column 3.
  std::vector<std::string> rows(25);
  rows[0] = "second row";
  rows[4] = "  after scroll";
  rows[8] = std::string(70, ' ') + "0123456789";
  rows[22] = "bottom of window";
  rows[24] = "prompt> kv_inst2";
  std::string screen;
  for (const std::string& row : rows) screen += row + "\n";
  return screen;
}

class TerminalDisplayInTmux : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it made in place of the X's.
    char name[] = "/tmp/kv_terminal_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    // Empty when SetUp failed to make the folder; there is nothing to remove then.
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::string driver_command() const {
    return "exec " + quoted(KV_TERMINAL_DISPLAY_DRIVER_PATH) + " " +
           quoted(folder_.string());
  }

  fs::path folder_;
};

TEST_F(TerminalDisplayInTmux, DrawsScrollsAndPlacesTheCursor) {
  TmuxPane pane(folder_.string());
  if (!pane.start(driver_command()))
    return testing_support::tmux_did_not_start();
  // The driver writes the report after its drawing calls, so the pane is read only once this file
  // is there.
  ASSERT_TRUE(appears(folder_ / "report")) << pane.screen();
  // The prompt line has 16 characters, which puts the cursor found by the attach at column 17 of
  // row 25.
  EXPECT_EQ(read_file((folder_ / "report").string()),
            "attached=1 mode=80x25 usable cursor=25,17 shape=0707 then=12,7");
  EXPECT_EQ(pane.screen(), expected_screen());
  EXPECT_EQ(pane.cursor(), "12,7 hidden\n");
  // The driver holds the hidden cursor until this file appears, so both states can be read in
  // turn.
  write_file((folder_ / "go").string(), "");
  ASSERT_TRUE(appears(folder_ / "done"));
  EXPECT_EQ(pane.cursor(), "13,2 shown\n");
  // Written last: the driver stays in the pane until then, and the cursor has to be read while it
  // does.
  write_file((folder_ / "end").string(), "");
}

}  // namespace
