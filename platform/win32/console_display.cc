/*
 * Draws straight into the console's screen buffer, translating between cells counted from 1 inside
 * the visible window and buffer coordinates counted from 0. attach() has to succeed first, as it
 * sets the output handle the other methods use. The window is asked for anew at each call and
 * never kept, so drawing follows it when the buffer scrolls.
 */
#include "platform/win32/console_display.h"

#include <string>
#include <vector>

namespace platform::win32 {
namespace {

constexpr std::uint8_t kBlankAttribute = 0x07;

}  // namespace

// The NUL device is a character device too, so the file type alone does not settle it; the two
// console calls fail on anything but a screen buffer.
bool ConsoleDisplay::attach() {
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  DWORD mode;
  return GetFileType(output_) == FILE_TYPE_CHAR &&
         GetConsoleMode(output_, &mode) &&
         GetConsoleScreenBufferInfo(output_, &info);
}

SMALL_RECT ConsoleDisplay::window() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output_, &info);
  return info.srWindow;
}

// With the window's top at buffer row 100 and its left at 0, row 5, column 3 becomes X 2, Y 104.
COORD ConsoleDisplay::cell_of(CellPosition at) const {
  SMALL_RECT shown = window();
  return {static_cast<SHORT>(shown.Left + at.column - 1),
          static_cast<SHORT>(shown.Top + at.row - 1)};
}

// The window's edges are inclusive: 0 to 79 makes 80 columns.
TextMode ConsoleDisplay::mode() {
  SMALL_RECT shown = window();
  return {shown.Right - shown.Left + 1, shown.Bottom - shown.Top + 1};
}

void ConsoleDisplay::set_text_mode(int) {
  TextMode size = mode();
  for (int row = 1; row <= size.rows; ++row)
    write_cells({row, 1}, std::string(size.columns, ' '), kBlankAttribute);
  place_cursor({1, 1}, cursor_shape());
}

// The reverse of cell_of: Y 104 under a top of 100 is row 5. A cursor outside the window gives a
// position outside mode()'s size.
CellPosition ConsoleDisplay::cursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output_, &info);
  return {info.dwCursorPosition.Y - info.srWindow.Top + 1,
          info.dwCursorPosition.X - info.srWindow.Left + 1};
}

CursorShape ConsoleDisplay::cursor_shape() {
  CONSOLE_CURSOR_INFO info{};
  GetConsoleCursorInfo(output_, &info);
  return info.bVisible ? kNormalCursor : kHiddenCursor;
}

void ConsoleDisplay::place_cursor(CellPosition at, CursorShape shape) {
  SetConsoleCursorPosition(output_, cell_of(at));
  CONSOLE_CURSOR_INFO info{};
  // Read first so that the cursor keeps its height; only its visibility changes.
  GetConsoleCursorInfo(output_, &info);
  info.bVisible = (shape & kHidingBit) == 0;
  SetConsoleCursorInfo(output_, &info);
}

void ConsoleDisplay::write_cells(CellPosition at, std::string_view text,
                                 std::uint8_t attribute) {
  COORD cell = cell_of(at);
  DWORD count = static_cast<DWORD>(text.size());
  DWORD done;
  WriteConsoleOutputCharacterA(output_, text.data(), count, cell, &done);
  std::vector<WORD> attributes(text.size(), attribute);
  WriteConsoleOutputAttribute(output_, attributes.data(), count, cell, &done);
}

// The band of rows moves up by one inside itself: its top row goes, its
// bottom row comes blank.
void ConsoleDisplay::scroll_up(int top, int bottom, std::uint8_t attribute) {
  SMALL_RECT shown = window();
  auto y = [&](int row) { return static_cast<SHORT>(shown.Top + row - 1); };
  SMALL_RECT band{shown.Left, y(top), shown.Right, y(bottom)};
  // The source leaves out the top row while the clip takes in the whole band. For rows 1 to 24,
  // rows 2 to 24 land on 1 to 23, and the vacated row 24 is filled with the blank.
  SMALL_RECT below_top{shown.Left, y(top + 1), shown.Right, y(bottom)};
  CHAR_INFO blank{};
  blank.Char.AsciiChar = ' ';
  blank.Attributes = attribute;
  ScrollConsoleScreenBufferA(output_, &below_top, &band, {shown.Left, y(top)},
                             &blank);
}

}  // namespace platform::win32
