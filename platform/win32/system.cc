// Version, Ctrl-Break checking, the handling of device failures, direct
// console output and the load segment.
#include "platform/win32/win32_dos.h"

namespace platform::win32 {
namespace {

// Ctrl-Break checking off: a handler that takes Ctrl-C and Ctrl-Break
// both (the process's own flag for ignoring Ctrl-C leaves Ctrl-Break out).
BOOL WINAPI ignore_break(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

// The DOS whose services this backend gives: 5.00, which tells extended
// errors, as Windows tells a DOS program.
DosVersion Win32Dos::version() { return {5, 0}; }

bool Win32Dos::break_checking() { return break_checking_; }

void Win32Dos::set_break_checking(bool on) {
  if (on != break_checking_) SetConsoleCtrlHandler(ignore_break, !on);
  break_checking_ = on;
}

// A failing device fails the call instead of asking the user in a dialog.
FailureHandling Win32Dos::trap_device_failures() {
  return SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void Win32Dos::restore_failure_handling(FailureHandling earlier) {
  SetErrorMode(earlier);
}

void Win32Dos::direct_console_output(char c) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &c, 1, &written, nullptr);
}

std::uint16_t Win32Dos::load_segment() {
  auto address = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return static_cast<std::uint16_t>(address >> 4);
}

}  // namespace platform::win32
