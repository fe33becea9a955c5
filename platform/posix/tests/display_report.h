// How the display tests and the drawing driver write down what the display
// found, so that a test compares one line.
#pragma once

#include <cstdio>
#include <string>

#include "platform/posix/terminal_display.h"

namespace display_report {

inline std::string describe(platform::CellPosition position) {
  return std::to_string(position.row) + "," + std::to_string(position.column);
}

// Attaches the display and tells what it then knows of the terminal.
inline std::string describe_attach(platform::posix::TerminalDisplay& display) {
  const bool attached = display.attach();
  const platform::TextMode mode = display.mode();
  char shape[8];
  std::snprintf(shape, sizeof shape, "%04X", display.cursor_shape());
  return "attached=" + std::to_string(attached) +
         " mode=" + std::to_string(mode.columns) + "x" +
         std::to_string(mode.rows) + (mode.usable ? " usable" : " unusable") +
         " cursor=" + describe(display.cursor()) + " shape=" + shape;
}

}  // namespace display_report
