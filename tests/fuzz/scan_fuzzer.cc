// Differential fuzzing of the line reader and the section scan: the real
// program, run in this process over the real file services on the bytes
// given, against a model of the rules written here from their statement.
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
  platform::Interpreter default_interpreter() override {
    return {"no-interpreter", {}};
  }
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

// Lines: a CR ends one and takes an LF right after it; any other LF ends
// one too; NUL bytes are dropped; the first Ctrl-Z ends the text.
std::vector<std::string> split_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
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

// Lines are read one after the other: a line too long ends the run where it
// stands, and a first line that starts with the UTF-16 mark FF FE ends the
// scan there, with nothing written.
Result model(std::string_view bytes) {
  std::vector<std::string> lines = split_lines(bytes);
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
