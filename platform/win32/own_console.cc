// Whether the console is the program's own: the window that Windows opens
// for a console program started from Explorer, which closes as the program
// ends. A console that cmd.exe or PowerShell shares counts two processes or
// more, and a service or a task run while nobody is logged on runs outside
// the interactive window station.
#include "platform/win32/win32_dos.h"

namespace platform::win32 {
namespace {

bool in_interactive_window_station() {
  HWINSTA station = GetProcessWindowStation();
  wchar_t name[32];
  DWORD needed;
  return station != nullptr &&
         GetUserObjectInformationW(station, UOI_NAME, name, sizeof name,
                                   &needed) &&
         CompareStringOrdinal(name, -1, L"WinSta0", -1, TRUE) == CSTR_EQUAL;
}

bool on_the_console(DWORD standard_handle) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(standard_handle), &mode) != 0;
}

}  // namespace

bool Win32Dos::console_of_its_own() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleWindow() != nullptr && in_interactive_window_station() &&
         on_the_console(STD_INPUT_HANDLE) && on_the_console(STD_OUTPUT_HANDLE);
}

}  // namespace platform::win32
