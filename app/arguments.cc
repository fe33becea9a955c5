#include "app/arguments.h"

#include <algorithm>

namespace app {
namespace {

constexpr std::string_view kUsage =
    "Usage: kv_inst2\n"
    "Registers the server package StoneSpiralEditions in the game Rune: adds\n"
    "the line ServerPackages=StoneSpiralEditions to the [Engine.GameEngine]\n"
    "section of rune.ini when the section lacks it.\n"
    "\n"
    "Quit the game and its server, then run it without arguments in the\n"
    "game's System folder, where rune.ini is. It asks nothing and says what\n"
    "it did. The backups stay in that folder: kvb_rune.bak holds rune.ini as\n"
    "it was before the first run, kvb_rune.ini as it was before the latest\n"
    "run that added the line.\n"
    "\n";
constexpr std::string_view kOptions[] = {"show this help; touches nothing",
                                         "show the version; touches nothing"};
constexpr std::string_view kVersionSwitch = "--version";
constexpr std::string_view kVersion = "kv_inst2 " KV_VERSION "\n";
constexpr std::string_view kRefusal =
    "ERROR: kv_inst2 takes no arguments, no changes were made (see "
    "kv_inst2 --help).\n";
// Where the options' explanations start.
constexpr std::size_t kOptionColumn = 20;

std::string option_line(std::string names, std::string_view what) {
  names.resize(std::max(names.size() + 2, kOptionColumn), ' ');
  return names.append(what).append("\n");
}

std::string usage(const CommandLineConventions& conventions) {
  std::string help_names;
  for (std::string_view name : conventions.help_switches)
    help_names.append(help_names.empty() ? "  " : ", ").append(name);
  return std::string(kUsage) + option_line(help_names, kOptions[0]) +
         option_line("  " + std::string(kVersionSwitch), kOptions[1]) + "\n" +
         std::string(conventions.documentation) + "\n";
}

// The text with each "\n" made the platform's line end.
std::string with_line_ends(std::string_view text, std::string_view line_end) {
  std::string written;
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
  if (arguments.size() != 1) return std::string(kRefusal);
  if (std::find(help.begin(), help.end(), arguments[0]) != help.end())
    return usage(conventions);
  if (arguments[0] == kVersionSwitch) return std::string(kVersion);
  return std::string(kRefusal);
}

}  // namespace

std::string answer_to(std::span<const std::string_view> arguments,
                      const CommandLineConventions& conventions) {
  if (arguments.empty()) return {};
  return with_line_ends(answer(arguments, conventions), conventions.line_end);
}

}  // namespace app
