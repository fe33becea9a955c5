// Differential fuzzing of the line reader and the section scan: the real
// program, run in this process over the real file services on the bytes
// given, against a model of the rules written here from their statement,
// for 8-bit text and for UTF-16.
// Any difference in the outcome or in the work file's bytes, any crash and
// any sanitizer report is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/kv_inst2.h"
#include "platform/dos_names.h"
#include "tests/support/configurations.h"
#include "tests/support/double_stack.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_console.h"

namespace {

constexpr std::string_view kHeader = "[Engine.GameEngine]";
constexpr std::string_view kRequired = "ServerPackages=StoneSpiralEditions";
constexpr std::size_t kLongestLine = 32766;

// A console whose commands are not carried out, so the work file stays to be
// compared; its interpreter is only a name.
class NoCommands : public testing_support::ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  std::string default_interpreter() override { return "no-interpreter"; }
  platform::DosReply run_interpreter(std::string_view,
                                     std::string_view) override {
    return {};
  }
};

struct Result {
  std::string outcome;
  std::string work_file;  // compared unless the outcome is an error
  bool operator==(const Result&) const = default;
};

using Units = std::u16string;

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

// How the file is written: 8-bit text, whose units are its bytes and whose
// first Ctrl-Z ends it, or UTF-16 after the mark FF FE (the low byte of a
// unit first) or FE FF, whose last unit is dropped when it is 001Ah and
// whose odd last byte belongs to no unit.
struct Encoded {
  std::string mark;
  bool low_first = true;
  Units units;
  bool odd_byte = false;
};

Encoded decoded(std::string_view bytes) {
  Encoded file;
  if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) {
    for (char c : bytes.substr(0, bytes.find('\x1a')))
      file.units.push_back(static_cast<unsigned char>(c));
    return file;
  }
  file.mark = bytes.substr(0, 2);
  file.low_first = bytes[0] == '\xFF';
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    char16_t first = static_cast<unsigned char>(bytes[at]);
    char16_t second = static_cast<unsigned char>(bytes[at + 1]);
    file.units.push_back(static_cast<char16_t>(
        file.low_first ? first | second << 8 : first << 8 | second));
  }
  if (!file.units.empty() && file.units.back() == 0x1A) file.units.pop_back();
  file.odd_byte = bytes.size() % 2 != 0;
  return file;
}

// A line as the scan sees it: the bytes of 8-bit text; UTF-16 in WTF-8,
// a surrogate pair as one code point, any other surrogate as its own.
std::string scanned(const Encoded& file, const Units& line) {
  if (!file.mark.empty()) return testing_support::wtf8_of_units(line);
  return std::string(line.begin(), line.end());
}

// The units of a line with its CR LF, in the file's bytes.
std::string written(const Encoded& file, Units line) {
  line += u"\r\n";
  if (file.mark.empty()) return std::string(line.begin(), line.end());
  return testing_support::units_in(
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

// Lines are read one after the other, and a line too long ends the run
// where it stands. The work file holds the file's mark and its lines in
// its units; an odd byte at the end of UTF-16 is found there, and nothing
// is put in place.
Result model(std::string_view bytes) {
  Encoded file = decoded(bytes);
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

Result program(std::string_view bytes) {
  testing_support::ScratchFolder folder;
  testing_support::write_file(folder / "rune.ini", std::string(bytes));
  testing_support::write_file(folder / "kvb_rune.bak", "made");
  // The previous copy as its command would make it, so that the work file
  // goes as far as its install.
  testing_support::write_file(folder / "kvb_rune.ini", std::string(bytes));
  testing_support::DoubleStack<NoCommands> stack{folder.path()};
  NoCommands& console = stack.dos;
  app::run_kv_inst2(console);
  const std::string& output = console.standard_output;
  std::string outcome = output == testing_support::kNotInstalled ? "added"
                        : output == testing_support::kAlreadyPresent ? "present"
                        : output == testing_support::kNotFound ? "not found"
                        : output.find("Illegal function call") != std::string::npos
                            ? "error 5"
                            : "output " + output;
  if (outcome == "error 5") return {outcome, {}};
  return {outcome, testing_support::read_file(folder / "kvo_rune.ini")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Result expected = model(bytes);
  Result actual = program(bytes);
  if (actual == expected) return 0;
  std::fprintf(stderr, "model: %s, %zu bytes; program: %s, %zu bytes\n",
               expected.outcome.c_str(), expected.work_file.size(),
               actual.outcome.c_str(), actual.work_file.size());
  std::abort();
}
