// One key from the terminal: what was typed before is thrown away, the key
// is read raw and without echo (Ctrl-C is a key like any other), and the
// rest of a key that sends several bytes is swallowed with it.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

namespace platform::posix {
namespace {

constexpr int kRestOfKeyMilliseconds = 50;

bool byte_follows(int fd) {
  pollfd watch{fd, POLLIN, 0};
  return poll(&watch, 1, kRestOfKeyMilliseconds) > 0;
}

bool read_byte(int fd) {
  char byte;
  return retry_on_interrupt([&] { return ::read(fd, &byte, 1); }) == 1;
}

}  // namespace

void PosixDos::discard_input_and_read_key() {
  termios saved;
  bool is_terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  if (read_byte(STDIN_FILENO))
    while (is_terminal && byte_follows(STDIN_FILENO)) read_byte(STDIN_FILENO);
  if (is_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace platform::posix
