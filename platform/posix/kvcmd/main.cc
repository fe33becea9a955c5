// kvcmd: a command interpreter for the DOS command lines that the program
// hands over, such as "copy rune.ini kvb_rune.bak > nul".
//
//   kvcmd /C COMMAND-LINE
//
// runs that one command. The command line may come as one argument or
// split over several. The exit code is 0 when the command succeeded, else 1.
// Asked for its usage or its version, as kv_inst2 is, it answers with
// exit code 0 and touches nothing.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/kvcmd/command_line.h"
#include "platform/posix/kvcmd/file_commands.h"
#include "platform/posix/kvcmd/output.h"
#include "platform/dos_names.h"

namespace {

using namespace kvcmd;

constexpr std::string_view kUsage =
    "Usage: kvcmd /C COMMAND\n"
    "Carries out one command line in the current folder, as kv_inst2 hands\n"
    "it over when COMSPEC is not set: copy SOURCE TARGET, del NAME or erase\n"
    "NAME, each with > FILE, >> FILE or > nul at its end. A copy never leaves\n"
    "a torn file. Exits with 0 when the command was carried out, else 1.\n"
    "\n"
    "  -h, --help        show this help; touches nothing\n"
    "  --version         show the version; touches nothing\n"
    "\n"
    "Every message, and what it means: man kvcmd\n";
constexpr std::string_view kVersion = "kvcmd " KV_VERSION "\n";

// The answer to a lone argument that asks for one; empty for any other.
std::string_view answer_to(std::string_view argument) {
  if (argument == "-h" || argument == "--help") return kUsage;
  if (argument == "--version") return kVersion;
  return {};
}

struct Command {
  const char* name;
  std::size_t arguments;  // any other count is a syntax error
  bool (*run)(std::span<const std::string> arguments);
};

constexpr Command kCommands[] = {
    {"copy", 2, copy_command},
    {"del", 1, delete_command},
    {"erase", 1, delete_command},
};

bool run_command(const std::vector<std::string>& words) {
  for (const Command& command : kCommands) {
    if (!platform::same_but_case(words[0], command.name)) continue;
    if (words.size() - 1 != command.arguments) {
      say(kSyntaxError);
      return false;
    }
    return command.run(std::span(words).subspan(1));
  }
  say(kBadCommand);
  return false;
}

bool run_line(const std::string& line) {
  std::optional<CommandLine> command = parse_command_line(line);
  if (!command) {
    say(kSyntaxError);
    return false;
  }
  if (command->output && !redirect_output(*command->output)) return false;
  return command->words.empty() || run_command(command->words);
}

// The command line after "/C": one argument, or several joined by blanks.
std::string command_line(int argc, char** argv) {
  std::string line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  if (std::string_view answer = answer_to(argv[1]);
      argc == 2 && !answer.empty()) {
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    return 0;
  }
  if (!platform::same_but_case(argv[1], "/C")) {
    say(kSyntaxError);
    return 1;
  }
  return run_line(command_line(argc, argv)) ? 0 : 1;
}
