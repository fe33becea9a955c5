// The program's command line. It takes no arguments but one: "--check" asks
// for a look in place of a run. Given others, it answers in place of a run:
// with its usage or its version when asked, and with a one-line refusal
// otherwise.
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
  // A line of the platform's shell that tells by what a run says whether
  // it ended with the line in place.
  std::string_view outcome_test;
};

extern const CommandLineConventions kConventions;

// Whether the arguments ask for a look at the folder, which tells what a
// run would do and changes nothing.
bool asks_for_check(std::span<const std::string_view> arguments);

// The answer to the arguments, line ends and all; there is none to no
// arguments, and the program runs. Not for arguments that ask for a check.
std::string answer_to(std::span<const std::string_view> arguments,
                      const CommandLineConventions& conventions = kConventions);

}  // namespace app
