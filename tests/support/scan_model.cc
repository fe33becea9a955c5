#include "tests/support/scan_model.h"

#include <cstddef>
#include <vector>

#include "platform/dos_names.h"
#include "tests/support/configurations.h"

namespace testing_support {
namespace {

constexpr std::string_view kHeader = "[Engine.GameEngine]";
constexpr std::string_view kRequired = "ServerPackages=StoneSpiralEditions";
constexpr std::size_t kLongestLine = 32766;

using Units = std::u16string;

// How the file is written: 8-bit text, whose units are its bytes, or
// UTF-16 after the mark FF FE (the low byte of a unit first) or FE FF,
// whose odd last byte belongs to no unit. In both a Ctrl-Z as the very last
// unit is the end mark, not read, and any other is a unit of its line.
struct Encoded {
  std::string mark;
  bool low_first = true;
  Units units;
  bool odd_byte = false;
};

Encoded decoded(std::string_view bytes) {
  Encoded file;
  if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) {
    for (char c : bytes) file.units.push_back(static_cast<unsigned char>(c));
  } else {
    file.mark = bytes.substr(0, 2);
    file.low_first = bytes[0] == '\xFF';
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
      char16_t first = static_cast<unsigned char>(bytes[at]);
      char16_t second = static_cast<unsigned char>(bytes[at + 1]);
      file.units.push_back(static_cast<char16_t>(
          file.low_first ? first | second << 8 : first << 8 | second));
    }
    file.odd_byte = bytes.size() % 2 != 0;
  }
  if (!file.units.empty() && file.units.back() == 0x1A) file.units.pop_back();
  return file;
}

// Lines of units: a CR ends one and takes an LF right after it; any other
// LF ends one too; NUL units are dropped.
std::vector<Units> split_lines(const Units& units) {
  std::vector<Units> lines;
  std::size_t at = 0;
  while (at < units.size()) {
    Units line;
    while (at < units.size()) {
      char16_t unit = units[at++];
      if (unit == '\r') {
        if (at < units.size() && units[at] == '\n') ++at;
        break;
      }
      if (unit == '\n') break;
      if (unit != 0) line.push_back(unit);
    }
    lines.push_back(line);
  }
  return lines;
}

// A line as the scan sees it: the bytes of 8-bit text; UTF-16 in WTF-8,
// a surrogate pair as one code point, any other surrogate as its own.
std::string scanned(const Encoded& file, const Units& line) {
  if (!file.mark.empty()) return wtf8_of_units(line);
  return std::string(line.begin(), line.end());
}

// The units of a line with its CR LF, in the file's bytes.
std::string written(const Encoded& file, Units line) {
  line += u"\r\n";
  if (file.mark.empty()) return std::string(line.begin(), line.end());
  return units_in(
      file.low_first ? host::ByteOrder::kLowFirst : host::ByteOrder::kHighFirst,
      line);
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

// Lines are read one after the other, and a line too long ends the run
// where it stands. The work file holds the file's mark and its lines in
// its units; an odd byte at the end of UTF-16 is found there, and nothing
// is put in place.
ModelledScan modelled_scan(std::string_view configuration) {
  Encoded file = decoded(configuration);
  bool inside = false, present = false, added = false;
  std::string work = file.mark;
  const Units required(kRequired.begin(), kRequired.end());
  auto close_section = [&] {
    inside = false;
    if (!present) {
      work += written(file, required);
      added = present = true;
    }
  };
  for (const Units& units : split_lines(file.units)) {
    std::string line = scanned(file, units);
    if (line.size() > kLongestLine) return {"error 5", {}};
    if (platform::same_but_case(line, kHeader)) {
      inside = true;
    } else if (inside && is_other_header(line)) {
      close_section();
    }
    if (inside && platform::same_but_case(line, kRequired)) present = true;
    if (inside && line.empty()) close_section();
    work += written(file, units);
  }
  if (inside) close_section();
  if (file.odd_byte) return {"not found", work};
  return {added ? "added" : present ? "present" : "not found", work};
}

}  // namespace testing_support
