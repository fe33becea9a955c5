#include "platform/posix/kvcmd/command_line.h"

namespace kvcmd {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

class Scanner {
 public:
  explicit Scanner(std::string_view line) : line_(line) {}

  bool at_end() const { return at_ == line_.size(); }
  void skip_blanks() {
    while (!at_end() && is_blank(line_[at_])) ++at_;
  }
  bool take(char c) {
    if (at_end() || line_[at_] != c) return false;
    ++at_;
    return true;
  }
  // The characters up to the next blank or redirection sign.
  std::string word() {
    std::size_t start = at_;
    while (!at_end() && !is_blank(line_[at_]) && line_[at_] != '>') ++at_;
    return std::string(line_.substr(start, at_ - start));
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<CommandLine> parse_command_line(std::string_view line) {
  // Input redirection and pipes are not supported; refusing them keeps a
  // "<" or "|" from ending up in a file name.
  if (line.find_first_of("<|") != std::string_view::npos) return std::nullopt;
  CommandLine command;
  Scanner scanner(line);
  for (scanner.skip_blanks(); !scanner.at_end(); scanner.skip_blanks()) {
    if (!scanner.take('>')) {
      command.words.push_back(scanner.word());
      continue;
    }
    Redirection redirection;
    redirection.append = scanner.take('>');
    scanner.skip_blanks();
    redirection.target = scanner.word();
    if (redirection.target.empty()) return std::nullopt;
    command.output = redirection;
  }
  return command;
}

}  // namespace kvcmd
