/*
 * Plays the screen and the standard handles in memory: writes are kept for the test to read, and
 * queries are answered from fields that the test sets. Requests on other handles go on to
 * DosWrapper.
 */
#include "tests/support/scripted_console.h"

#include <algorithm>

namespace testing_support {

void ScriptedScreen::write_cells(platform::CellPosition at,
                                 std::string_view text, std::uint8_t) {
  // Positions count from 1: row 25 is rows[24], and row 26 makes at() throw.
  std::string& row = rows.at(static_cast<std::size_t>(at.row - 1));
  std::size_t column = static_cast<std::size_t>(at.column - 1);
  // Rows grow only as far as written: text at column 5 of an empty row gets four blanks before it.
  if (row.size() < column + text.size()) row.resize(column + text.size(), ' ');
  row.replace(column, text.size(), text);
}

void ScriptedScreen::scroll_up(int top, int bottom, std::uint8_t) {
  auto first = rows.begin() + (top - 1);
  auto last = rows.begin() + bottom;
  // Both bounds are included: for 2 and 4, rows 3 and 4 move up and old row 2 lands in row 4, to
  // be emptied.
  std::rotate(first, first + 1, last);
  *(last - 1) = "";
}

std::string ScriptedScreen::text() const {
  std::string all;
  for (const std::string& row : rows)
    if (!row.empty()) all += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
  return all;
}

void ScriptedConsole::make_interactive() {
  standard_input_info = kConsoleDevice;
  standard_output_info = kConsoleDevice;
}

platform::DosReply ScriptedConsole::device_info(int handle) {
  if (handle != platform::kStandardInput && handle != platform::kStandardOutput)
    return DosWrapper::device_info(handle);
  platform::DosReply reply{handle == platform::kStandardInput
                               ? standard_input_info
                               : standard_output_info,
                           {}};
  if (device_info_fails) reply.failure.error = platform::kDosBadFormat;
  return reply;
}

platform::DosReply ScriptedConsole::write_handle(int handle, const char* bytes,
                                                 std::size_t count) {
  if (handle != platform::kStandardOutput)
    return DosWrapper::write_handle(handle, bytes, count);
  ++write_requests;
  standard_output.append(bytes, count);
  platform::DosReply reply{static_cast<std::int64_t>(count), {}};
  // A refused write is still counted and its bytes kept.
  if (writes_fail) reply.failure.error = platform::kDosAccessDenied;
  return reply;
}

}  // namespace testing_support
