// One key from the console: what was typed before is thrown away, and the
// next key pressed is read without echo (Ctrl-C is a key like any other).
// Shift, Ctrl, Alt and the lock keys alone are no key, as on DOS.
#include "platform/win32/win32_dos.h"

namespace platform::win32 {
namespace {

bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool is_key_press(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
         !is_modifier(record.Event.KeyEvent.wVirtualKeyCode);
}

}  // namespace

void Win32Dos::discard_input_and_read_key() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved;
  if (!GetConsoleMode(input, &saved)) {
    char byte;
    DWORD got;
    ReadFile(input, &byte, 1, &got, nullptr);
    return;
  }
  SetConsoleMode(input, 0);
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD got;
  while (ReadConsoleInputW(input, &record, 1, &got) && got == 1 &&
         !is_key_press(record)) {
  }
  SetConsoleMode(input, saved);
}

}  // namespace platform::win32
