// The display as the console sees it: a grid of character cells in a text
// mode, a cursor with a shape, and a scroll of a band of rows.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct CellPosition {
  int row = 1;     // counted from 1
  int column = 1;  // counted from 1
  bool operator==(const CellPosition&) const = default;
};

struct TextMode {
  int columns = 80;
  int rows = 25;
  bool usable = true;  // false: a graphics mode or an odd text size
  bool monochrome = false;
};

// A cursor shape: start line in the high byte, end line in the low byte.
using CursorShape = std::uint16_t;
// Bit 5 of the start line hides the cursor.
inline constexpr CursorShape kHidingBit = 0x2000;
inline constexpr CursorShape kHiddenCursor = 0x2707;
inline constexpr CursorShape kNormalCursor = 0x0707;
inline constexpr CursorShape kMonochromeCursor = 0x0C0C;

class Display {
 public:
  virtual ~Display() = default;

  // Makes contact with the display; false when none answers, and then
  // nothing else of this interface is used.
  virtual bool attach() = 0;
  virtual TextMode mode() = 0;
  // Sets a standard text mode of that many columns; clears the screen.
  virtual void set_text_mode(int columns) = 0;
  virtual CellPosition cursor() = 0;
  virtual CursorShape cursor_shape() = 0;
  virtual void place_cursor(CellPosition at, CursorShape shape) = 0;
  // Stores the characters in consecutive cells of one row.
  virtual void write_cells(CellPosition at, std::string_view text,
                           std::uint8_t attribute) = 0;
  // Scrolls rows top to bottom up by one, full width; the new bottom row is
  // blank in the attribute.
  virtual void scroll_up(int top, int bottom, std::uint8_t attribute) = 0;
};

}  // namespace platform
