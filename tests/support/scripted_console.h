// A platform that forwards to another one but plays the console: what the
// standard handles are, whose the console is, what reaches standard output,
// the key prompt's key and the display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "tests/support/dos_wrapper.h"

namespace testing_support {

// A screen of 80 x 25 cells that keeps what is written on it, a row a line.
class ScriptedScreen : public platform::Display {
 public:
  std::vector<std::string> rows = std::vector<std::string>(25);
  platform::CellPosition position{1, 1};

  bool attach() override { return true; }
  platform::TextMode mode() override { return {}; }
  void set_text_mode(int) override {}
  platform::CellPosition cursor() override { return position; }
  platform::CursorShape cursor_shape() override {
    return platform::kNormalCursor;
  }
  void place_cursor(platform::CellPosition at, platform::CursorShape) override {
    position = at;
  }
  void write_cells(platform::CellPosition at, std::string_view text,
                   std::uint8_t) override;
  void scroll_up(int top, int bottom, std::uint8_t) override;
  // The rows that hold anything, without trailing blanks.
  std::string text() const;
};

class ScriptedConsole : public DosWrapper {
 public:
  // The device information of the console, input and output alike.
  static constexpr std::int64_t kConsoleDevice = 0x83;

  using DosWrapper::DosWrapper;

  // Standard input and output are the console, whose display is shown.
  void make_interactive();

  std::int64_t standard_input_info = 0;   // a file
  std::int64_t standard_output_info = 0;  // a file
  bool device_info_fails = false;
  bool writes_fail = false;  // each write to standard output is refused
  bool own_console = false;  // the console is the program's own
  // Everything written to standard output, by write or direct output.
  std::string standard_output;
  int write_requests = 0;  // the writes to standard output
  int keys_read = 0;
  ScriptedScreen screen;
  platform::Display* shown = &screen;  // the display that the console draws on

  platform::DosReply device_info(int handle) override;
  platform::DosReply write_handle(int handle, const char* bytes,
                                  std::size_t count) override;
  void direct_console_output(char c) override { standard_output += c; }
  void discard_input_and_read_key() override { ++keys_read; }
  platform::Display& display() override { return *shown; }
  bool console_of_its_own() override { return own_console; }
};

}  // namespace testing_support
