// Version, Ctrl-Break checking, the handling of device failures, direct
// console output, the load segment and whose the console is.
#include <signal.h>
#include <unistd.h>

#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

// The first byte of the program's image, placed there by the linker.
extern "C" char __executable_start;

namespace platform::posix {
namespace {

constexpr FailureHandling kPipeSignalDefault = 0;
constexpr FailureHandling kPipeSignalIgnored = 1;

bool is_ignored(int signal_number) {
  struct sigaction action;
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == SIG_IGN;
}

void set_ignored(int signal_number, bool ignored) {
  struct sigaction action {};
  action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

// The DOS whose services this backend gives: 5.00, which tells extended
// errors.
DosVersion PosixDos::version() { return {5, 0}; }

// Ctrl-Break checking is the disposition of SIGINT: on unless ignored.
bool PosixDos::break_checking() { return !is_ignored(SIGINT); }

void PosixDos::set_break_checking(bool on) { set_ignored(SIGINT, !on); }

// The device failure that would end the program is a write into a closed
// pipe: the program's handling ignores SIGPIPE, so that the write fails
// unnoticed instead.
FailureHandling PosixDos::trap_device_failures() {
  FailureHandling earlier =
      is_ignored(SIGPIPE) ? kPipeSignalIgnored : kPipeSignalDefault;
  set_ignored(SIGPIPE, true);
  return earlier;
}

void PosixDos::restore_failure_handling(FailureHandling earlier) {
  set_ignored(SIGPIPE, earlier == kPipeSignalIgnored);
}

void PosixDos::direct_console_output(char c) {
  retry_on_interrupt([&] { return ::write(STDOUT_FILENO, &c, 1); });
}

std::uint16_t PosixDos::load_segment() {
  auto address = reinterpret_cast<std::uintptr_t>(&__executable_start);
  return static_cast<std::uint16_t>(address >> 4);
}

// A terminal belongs to whoever opened it, a shell or a terminal window
// that stays when the program ends.
bool PosixDos::console_of_its_own() { return false; }

}  // namespace platform::posix
