#include "tests/support/scan_model.h"

#include <cstddef>
#include <vector>

#include "platform/dos_names.h"

namespace testing_support {
namespace {

constexpr std::string_view kHeader = "[Engine.GameEngine]";
constexpr std::string_view kRequired = "ServerPackages=StoneSpiralEditions";
constexpr std::size_t kLongestLine = 32766;

// Lines: a CR ends one and takes an LF right after it; any other LF ends
// one too; NUL bytes are dropped; a Ctrl-Z as the very last byte is the end
// mark, not read, and any other is a byte of its line.
std::vector<std::string> split_lines(std::string_view bytes) {
  if (bytes.ends_with('\x1a')) bytes.remove_suffix(1);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    while (at < bytes.size()) {
      char c = bytes[at++];
      if (c == '\r') {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      if (c == '\n') break;
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// Another section's header where the game sees one: the line trimmed.
bool is_other_header(std::string_view line) {
  std::string_view text = trimmed(line);
  return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

}  // namespace

// Lines are read one after the other: a line too long ends the run where it
// stands, and a first line that starts with the UTF-16 mark FF FE ends the
// scan there, with nothing written.
ModelledScan modelled_scan(std::string_view configuration) {
  std::vector<std::string> lines = split_lines(configuration);
  bool inside = false, present = false, added = false;
  std::string work;
  auto close_section = [&] {
    inside = false;
    if (!present) {
      work += std::string(kRequired) + "\r\n";
      added = present = true;
    }
  };
  for (const std::string& line : lines) {
    if (line.size() > kLongestLine) return {"error 5", {}};
    if (&line == &lines.front() && line.starts_with("\xFF\xFE"))
      return {"not found", {}};
    if (platform::same_but_case(line, kHeader)) {
      inside = true;
    } else if (inside && is_other_header(line)) {
      close_section();
    }
    if (inside && platform::same_but_case(line, kRequired)) present = true;
    if (inside && line.empty()) close_section();
    work += line + "\r\n";
  }
  if (inside) close_section();
  return {added ? "added" : present ? "present" : "not found", work};
}

}  // namespace testing_support
