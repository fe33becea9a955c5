// The display of a terminal on standard output, driven by escape sequences.
// The terminal keeps its size and contents; the console only draws on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display.h"

namespace platform::posix {

class TerminalDisplay : public Display {
 public:
  TerminalDisplay() = default;

  // True when the controlling terminal answers a cursor position query in
  // time; the size comes from the terminal on standard output.
  bool attach() override;
  // The terminal's size, always a usable text mode.
  TextMode mode() override;
  // Clears the screen; the terminal's size stays as it is.
  void set_text_mode(int columns) override;
  // Asks the terminal; the last known position when it does not answer.
  CellPosition cursor() override;
  // The shape last given; the normal shape before that.
  CursorShape cursor_shape() override;
  // A shape with bit 5 of the start line set hides the cursor.
  void place_cursor(CellPosition at, CursorShape shape) override;
  // The characters in the terminal's default rendition.
  void write_cells(CellPosition at, std::string_view text,
                   std::uint8_t attribute) override;
  // The rows outside top to bottom stay untouched.
  void scroll_up(int top, int bottom, std::uint8_t attribute) override;

 private:
  TextMode mode_;
  CellPosition cursor_;
  CursorShape shape_ = kNormalCursor;
};

}  // namespace platform::posix
