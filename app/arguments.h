// The program's command line. It takes no arguments; given some, it answers
// in place of a run: with its usage or its version when asked, and with a
// one-line refusal otherwise.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace app {

// What the platform's console programs have in common on their command
// line; each platform's program defines its own.
struct CommandLineConventions {
  std::string_view line_end;
  // The arguments that ask for the usage, as the usage lists them.
  std::span<const std::string_view> help_switches;
  // Where the usage sends the reader for every message and report.
  std::string_view documentation;
};

extern const CommandLineConventions kConventions;

// The answer to the arguments, line ends and all; there is none to no
// arguments, and the program runs.
std::string answer_to(std::span<const std::string_view> arguments,
                      const CommandLineConventions& conventions = kConventions);

}  // namespace app
