#include "host/console.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

// Light grey on black, for every cell written and every row uncovered.
constexpr std::uint8_t kAttribute = 0x07;
// A text this long never fits into the rest of a row.
constexpr std::size_t kNeverFittingLength = 256;
// The two text modes that replace a display mode the console cannot use.
constexpr int kNarrowColumns = 40;
constexpr int kStandardColumns = 80;
constexpr int kStandardRows = 25;

}  // namespace

Console::Console(platform::Dos& dos) : dos_(dos) {}

void Console::open_console() {
  if (!platform::is_console(dos_.device_info(platform::kStandardOutput)) ||
      !dos_.display().attach()) {
    destination_ = Destination::kStandardOutput;
    return;
  }
  destination_ = Destination::kScreen;
  take_display_state(dos_.display());
  if (cursor_.row >= rows_) {
    cursor_.row = window_bottom_row();
    scroll_pending_ = true;
  }
}

void Console::take_display_state(platform::Display& display) {
  const platform::TextMode mode = display.mode();
  monochrome_ = mode.monochrome;
  start_cursor_shape_ = display.cursor_shape();
  if (mode.usable) {
    width_ = mode.columns;
    rows_ = mode.rows;
    cursor_ = display.cursor();
    return;
  }
  // Setting the mode clears the screen, so the cursor starts at the top.
  text_mode_pending_ = true;
  width_ = mode.columns == kNarrowColumns ? kNarrowColumns : kStandardColumns;
  rows_ = kStandardRows;
  cursor_ = {1, 1};
}

void Console::print_line(std::string_view text) {
  if (!fits_on_row(text)) output_line_end();
  output_text(text);
  output_line_end();
}

bool Console::fits_on_row(std::string_view text) const {
  const int column = on_screen() ? cursor_.column : output_column_;
  if (column == 1) return true;
  const int room = width_ - (column - 1);
  return text.size() < kNeverFittingLength &&
         static_cast<int>(text.size()) <= room;
}

void Console::output_text(std::string_view text) {
  if (on_screen()) {
    write_on_screen(text);
    return;
  }
  for (char byte : text) {
    write_to_standard_output(byte);
    ++output_column_;
  }
}

void Console::output_line_end() {
  if (on_screen()) {
    line_end_on_screen();
    return;
  }
  write_to_standard_output('\r');
  write_to_standard_output('\n');
  output_column_ = 1;
}

// Each run of characters that fits on the row goes to the display in one
// write; a text that reaches the end of the row continues on the next one.
void Console::write_on_screen(std::string_view text) {
  begin_screen_action();
  while (!text.empty()) {
    if (cursor_.column > width_) line_end_on_screen();
    const auto room = static_cast<std::size_t>(width_ - cursor_.column + 1);
    const std::string_view run = text.substr(0, room);
    dos_.display().write_cells(cursor_, run, kAttribute);
    cursor_.column += static_cast<int>(run.size());
    text.remove_prefix(run.size());
    show_cursor_position();
  }
}

void Console::line_end_on_screen() {
  begin_screen_action();
  if (cursor_.row >= window_bottom_row()) {
    dos_.display().scroll_up(1, window_bottom_row(), kAttribute);
    cursor_ = {window_bottom_row(), 1};
  } else {
    cursor_ = {cursor_.row + 1, 1};
  }
  show_cursor_position();
}

void Console::write_to_standard_output(char byte) {
  // A failed or short write goes unnoticed: the console never fails a run.
  dos_.write_handle(platform::kStandardOutput, &byte, 1);
}

void Console::release_console() {
  if (!on_screen()) return;
  begin_screen_action();
  dos_.display().place_cursor(display_cursor_position(),
                              command_cursor_shape());
}

void Console::reclaim_console() {
  if (!on_screen()) return;
  begin_screen_action();
  cursor_ = dos_.display().cursor();
  if (cursor_.row >= rows_) {
    line_end_on_screen();
  } else {
    show_cursor_position();
  }
}

void Console::note_line_end() {
  cursor_ = {std::min(cursor_.row + 1, window_bottom_row()), 1};
}

void Console::close_console() {
  if (!screen_used_) return;
  dos_.display().place_cursor(display_cursor_position(), start_cursor_shape_);
}

bool Console::on_screen() const { return destination_ == Destination::kScreen; }

void Console::begin_screen_action() {
  screen_used_ = true;
  if (text_mode_pending_) {
    dos_.display().set_text_mode(width_);
    text_mode_pending_ = false;
  }
  if (scroll_pending_) {
    dos_.display().scroll_up(1, window_bottom_row(), kAttribute);
    scroll_pending_ = false;
  }
}

void Console::show_cursor_position() {
  dos_.display().place_cursor(display_cursor_position(),
                              platform::kHiddenCursor);
}

// Behind a character in the last column the display's cursor stays in that
// column.
platform::CellPosition Console::display_cursor_position() const {
  return {cursor_.row, std::min(cursor_.column, width_)};
}

platform::CursorShape Console::command_cursor_shape() const {
  return monochrome_ && rows_ == kStandardRows ? platform::kMonochromeCursor
                                               : platform::kNormalCursor;
}

int Console::window_bottom_row() const { return rows_ - 1; }

}  // namespace host
