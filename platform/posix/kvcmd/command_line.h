// The command line of kvcmd: the words of one command and where its output
// goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvcmd {

struct Redirection {
  std::string target;  // as typed
  bool append = false;  // ">>" rather than ">"
};

struct CommandLine {
  std::vector<std::string> words;  // the command word first; none: no command
  std::optional<Redirection> output;
};

// Splits the line at blanks and tabs. A ">" or ">>" takes the next word,
// with or without a blank before it, as the target of the output; of
// several, the last one counts. Nothing when the line breaks the syntax.
std::optional<CommandLine> parse_command_line(std::string_view line);

}  // namespace kvcmd
