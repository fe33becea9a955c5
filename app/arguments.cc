/*
 * Turns a command line into text. answer picks the usage, the version or the refusal, all composed
 * with a bare "\n", and answer_to converts the line ends once, as the last step, so the texts here
 * and in the conventions have to keep to "\n". asks_for_check is tested apart and has to come
 * first, because answer refuses a lone --check like an unknown argument. Nothing here prints or
 * keeps state.
 */
#include "app/arguments.h"

#include <algorithm>

namespace app {
namespace {

constexpr std::string_view kUsage =
    "Usage: kv_inst2 [--check]\n"
    "Registers the server package StoneSpiralEditions in the game Rune: adds\n"
    "the line ServerPackages=StoneSpiralEditions to the [Engine.GameEngine]\n"
    "section of rune.ini when the section lacks it.\n"
    "\n"
    "Quit the game and its server, then run it without arguments in the\n"
    "game's System folder, where rune.ini is. It asks nothing and says what\n"
    "it did. The backups stay in that folder: kvb_rune.bak holds rune.ini as\n"
    "it was before the first run, kvb_rune.ini as it was before the latest\n"
    "run that added the line.\n"
    "\n"
    "A run's exit code is always 0 and its lines end in CR LF: a script\n"
    "reads what it says, as this line does, true when the line is in place:\n";
constexpr std::string_view kCheckSwitch = "--check";
constexpr std::string_view kVersionSwitch = "--version";
constexpr std::string_view kCheckOption =
    "say in one line what a run would do, and exit\n"
    "with 0: the line is there; 1: a run would change\n"
    "rune.ini; 2: a run would change nothing (no\n"
    "section, no rune.ini, UTF-16 that ends in half\n"
    "a character); 3: it cannot tell (a program runs\n"
    "from the folder, rune.ini is read-only or\n"
    "unreadable, a report). It writes nothing, runs\n"
    "no command, waits for no run.";
constexpr std::string_view kHelpOption = "show this help; touches nothing";
constexpr std::string_view kVersionOption = "show the version; touches nothing";
constexpr std::string_view kVersion = "kv_inst2 " KV_VERSION "\n";
constexpr std::string_view kRefusal =
    "ERROR: kv_inst2 takes no arguments, no changes were made (see "
    "kv_inst2 --help).\n";
// Where the options' explanations start.
constexpr std::size_t kOptionColumn = 20;

// The names, then the explanation from the option column on, each of its
// lines.
std::string option_lines(std::string names, std::string_view what) {
  // At least two blanks follow the names: "  --check" has 9 characters and is padded to 20. Names
  // of 19 characters or more would push the first line of the explanation to the right, while its
  // later lines stay at column 20.
  names.resize(std::max(names.size() + 2, kOptionColumn), ' ');
  for (char c : what) {
    names.push_back(c);
    // The indent follows each line end at once, so an explanation must not end in "\n", or a row
    // of blanks would come after it.
    if (c == '\n') names.append(kOptionColumn, ' ');
  }
  return names.append("\n");
}

std::string usage(const CommandLineConventions& conventions) {
  std::string help_names;
  // The first name gets the indent and later ones a comma: "-h" and "--help" become "  -h,
  // --help".
  for (std::string_view name : conventions.help_switches)
    help_names.append(help_names.empty() ? "  " : ", ").append(name);
  // The outcome test has to come directly after kUsage, whose last line ends in a colon that
  // introduces it.
  return std::string(kUsage) + "  " + std::string(conventions.outcome_test) +
         "\n\n" + option_lines("  " + std::string(kCheckSwitch), kCheckOption) +
         option_lines(help_names, kHelpOption) +
         option_lines("  " + std::string(kVersionSwitch), kVersionOption) +
         "\n" + std::string(conventions.documentation) + "\n";
}

// The text with each "\n" made the platform's line end.
std::string with_line_ends(std::string_view text, std::string_view line_end) {
  std::string written;
  // A "\r" in the text passes through unchanged, so text that already had CR LF would come out as
  // CR CR LF where line_end is CR LF.
  for (char c : text) {
    if (c == '\n')
      written.append(line_end);
    else
      written.push_back(c);
  }
  return written;
}

std::string answer(std::span<const std::string_view> arguments,
                   const CommandLineConventions& conventions) {
  std::span<const std::string_view> help = conventions.help_switches;
  // Switches do not combine: "--help --version" is refused, though each is valid alone.
  if (arguments.size() != 1) return std::string(kRefusal);
  if (std::find(help.begin(), help.end(), arguments[0]) != help.end())
    return usage(conventions);
  if (arguments[0] == kVersionSwitch) return std::string(kVersion);
  return std::string(kRefusal);
}

}  // namespace

bool asks_for_check(std::span<const std::string_view> arguments) {
  return arguments.size() == 1 && arguments[0] == kCheckSwitch;
}

std::string answer_to(std::span<const std::string_view> arguments,
                      const CommandLineConventions& conventions) {
  if (arguments.empty()) return {};
  return with_line_ends(answer(arguments, conventions), conventions.line_end);
}

}  // namespace app
