// The console: the program's messages on the screen, written straight into
// the display's cells at a cursor of its own, or, when standard output is
// redirected, handed byte by byte to the operating system. Its operations
// never fail and report nothing.
#pragma once

#include <string_view>

#include "platform/display.h"
#include "platform/dos.h"

namespace host {

class Console {
 public:
  explicit Console(platform::Dos& dos);

  // Fixes the destination once (the screen when standard output is the
  // console and its display answers) and takes size and cursor from the
  // display. A cursor on the last row is moved up one row; the window is
  // then scrolled once before the first action on the screen.
  void open_console();
  // Shows the text followed by a line end. A text that does not fit into the
  // rest of the row starts on a new row, unless the cursor is at column 1.
  void print_line(std::string_view text);
  // Before a command: the display's cursor is shown where the output stopped.
  void release_console();
  // After a command: the cursor is taken from the display and hidden again;
  // a cursor left on the last row gets a line end.
  void reclaim_console();
  // Moves the cursor as a line end would, writing and scrolling nothing: for
  // line ends that others write through the operating system.
  void note_line_end();
  // When the screen was used: the display's cursor at the console's cursor,
  // in the shape found at start-up.
  void close_console();
  bool on_screen() const;

 private:
  enum class Destination { kScreen, kStandardOutput };

  void take_display_state(platform::Display& display);
  bool fits_on_row(std::string_view text) const;
  void output_text(std::string_view text);
  void output_line_end();
  void write_on_screen(std::string_view text);
  void line_end_on_screen();
  void write_to_standard_output(char byte);
  void begin_screen_action();
  void show_cursor_position();
  platform::CellPosition display_cursor_position() const;
  platform::CursorShape command_cursor_shape() const;
  int window_bottom_row() const;

  platform::Dos& dos_;
  Destination destination_ = Destination::kStandardOutput;
  platform::CellPosition cursor_;
  int width_ = 80;
  int rows_ = 25;
  bool monochrome_ = false;
  bool text_mode_pending_ = false;
  bool scroll_pending_ = false;
  bool screen_used_ = false;
  platform::CursorShape start_cursor_shape_ = platform::kNormalCursor;
  int output_column_ = 1;
};

}  // namespace host
