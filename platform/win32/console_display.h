// The display of the console on standard output: its visible window, whose
// cells are written and scrolled in place. The buffer above and below the
// window stays as it is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "platform/display.h"

namespace platform::win32 {

class ConsoleDisplay : public Display {
 public:
  // True when standard output is a console screen buffer.
  bool attach() override;
  // The window's size, always a usable text mode.
  TextMode mode() override;
  // Clears the window; its size stays as it is.
  void set_text_mode(int columns) override;
  CellPosition cursor() override;
  // The normal shape, or the hidden one when the cursor is not shown.
  CursorShape cursor_shape() override;
  // A shape with bit 5 of the start line hides the cursor.
  void place_cursor(CellPosition at, CursorShape shape) override;
  void write_cells(CellPosition at, std::string_view text,
                   std::uint8_t attribute) override;
  void scroll_up(int top, int bottom, std::uint8_t attribute) override;

 private:
  // The window as it stands now: a command may have scrolled the buffer.
  SMALL_RECT window() const;
  // The buffer's cell of a cell of the window.
  COORD cell_of(CellPosition at) const;

  HANDLE output_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform::win32
