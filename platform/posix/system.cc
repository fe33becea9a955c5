// Version, Ctrl-Break checking, error traps, direct console output and
// termination.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_dos.h"

// The first byte of the program's image, placed there by the linker.
extern "C" char __executable_start;

namespace platform::posix {
namespace {

constexpr TrapSetting kPipeSignalDefault = 0;
constexpr TrapSetting kPipeSignalIgnored = 1;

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

// The program's traps ignore SIGPIPE, so that a closed output pipe makes a
// write fail unnoticed instead of ending the run.
TrapSetting PosixDos::error_traps() {
  return is_ignored(SIGPIPE) ? kPipeSignalIgnored : kPipeSignalDefault;
}

void PosixDos::set_error_traps(TrapSetting setting) {
  set_ignored(SIGPIPE, setting == kPipeSignalIgnored);
}

TrapSetting PosixDos::program_traps() { return kPipeSignalIgnored; }

void PosixDos::direct_console_output(char c) {
  while (::write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

std::uint16_t PosixDos::load_segment() {
  auto address = reinterpret_cast<std::uintptr_t>(&__executable_start);
  return static_cast<std::uint16_t>(address >> 4);
}

void PosixDos::terminate(int exit_code) { std::exit(exit_code); }

void PosixDos::stop() { std::exit(0); }

}  // namespace platform::posix
