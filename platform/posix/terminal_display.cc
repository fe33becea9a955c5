#include "platform/posix/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>

#include "platform/posix/retry.h"

namespace platform::posix {

namespace {

constexpr int kTerminalOutput = 1;
constexpr std::chrono::milliseconds kAnswerTimeout{250};
// Input kept while looking for the answer: enough for it behind some
// type-ahead.
constexpr std::size_t kMaxAnswerBuffer = 256;

// Failures other than an interruption are ignored: the display never fails
// the run.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = retry_on_interrupt(
        [&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void emit(std::string_view bytes) { write_all(kTerminalOutput, bytes); }

std::string move_to(CellPosition at) {
  return "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) +
         "H";
}

// A terminal that does not tell its size gets the standard one.
TextMode terminal_size() {
  winsize size{};
  TextMode mode;
  if (::ioctl(kTerminalOutput, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    mode.rows = size.ws_row;
    mode.columns = size.ws_col;
  }
  return mode;
}

class ControllingTerminal {
 public:
  ControllingTerminal()
      : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~ControllingTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Input unbuffered, unechoed and without signal keys while it lives; the
// earlier mode is put back at its end, whatever happened.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd), saved_(), active_(false) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_;
  bool active_;
};

std::optional<int> parse_number(std::string_view& text) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool take_char(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

// The answer to a cursor position query: ESC [ row ; column R.
std::optional<CellPosition> parse_position_report(std::string_view input) {
  for (std::size_t start = input.find("\x1b["); start != std::string_view::npos;
       start = input.find("\x1b[", start + 1)) {
    std::string_view rest = input.substr(start + 2);
    const std::optional<int> row = parse_number(rest);
    if (!row || !take_char(rest, ';')) continue;
    const std::optional<int> column = parse_number(rest);
    if (column && take_char(rest, 'R')) return CellPosition{*row, *column};
  }
  return std::nullopt;
}

// Reads until an answer has come or the deadline has passed; an
// interrupted wait goes on with the time that is left.
std::optional<CellPosition> read_position_report(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  std::string input;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[64];
    const ssize_t got =
        retry_on_interrupt([&] { return ::read(fd, chunk, sizeof chunk); });
    if (got <= 0) return std::nullopt;
    input.append(chunk, static_cast<std::size_t>(got));
    if (const auto position = parse_position_report(input)) return position;
    if (input.size() > kMaxAnswerBuffer) {
      input.erase(0, input.size() - kMaxAnswerBuffer);
    }
  }
}

std::optional<CellPosition> query_cursor_position() {
  const ControllingTerminal terminal;
  if (!terminal.is_open()) return std::nullopt;
  const RawMode raw(terminal.fd());
  if (!raw.active()) return std::nullopt;
  write_all(terminal.fd(), "\x1b[6n");
  return read_position_report(terminal.fd());
}

}  // namespace

bool TerminalDisplay::attach() {
  mode_ = terminal_size();
  const std::optional<CellPosition> start = query_cursor_position();
  if (!start) return false;
  cursor_ = *start;
  shape_ = kNormalCursor;
  return true;
}

TextMode TerminalDisplay::mode() { return mode_; }

void TerminalDisplay::set_text_mode(int /*columns*/) {
  emit("\x1b[H\x1b[2J");
  cursor_ = {1, 1};
}

CellPosition TerminalDisplay::cursor() {
  if (const auto position = query_cursor_position()) cursor_ = *position;
  return cursor_;
}

CursorShape TerminalDisplay::cursor_shape() { return shape_; }

void TerminalDisplay::place_cursor(CellPosition at, CursorShape shape) {
  const bool hidden = (shape & kHidingBit) != 0;
  emit(move_to(at) + (hidden ? "\x1b[?25l" : "\x1b[?25h"));
  cursor_ = at;
  shape_ = shape;
}

// Attribute 07h, the only one the console uses, is the terminal's default
// rendition.
void TerminalDisplay::write_cells(CellPosition at, std::string_view text,
                                  std::uint8_t /*attribute*/) {
  emit(move_to(at) + std::string(text));
}

// A line feed on the bottom row of a scroll region scrolls only that region;
// the cursor is saved around it, as setting a region moves it. A terminal
// takes no region of a single row, so one row is scrolled by blanking it.
void TerminalDisplay::scroll_up(int top, int bottom,
                                std::uint8_t /*attribute*/) {
  const std::string save_cursor = "\x1b" "7";
  const std::string restore_cursor = "\x1b" "8";
  if (top == bottom) {
    emit(save_cursor + move_to({top, 1}) + "\x1b[2K" + restore_cursor);
    return;
  }
  emit(save_cursor + "\x1b[" + std::to_string(top) + ";" +
       std::to_string(bottom) + "r" + move_to({bottom, 1}) + "\n\x1b[r" +
       restore_cursor);
}

}  // namespace platform::posix
