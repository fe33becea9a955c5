// The program takes no arguments. Asked for its usage or its version, it
// answers; any other argument is refused in one line. Whatever the
// arguments, nothing is touched: no file is made or changed, no command is
// run, and a folder that another run holds does not keep it waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/answers.h"
#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/folder_held.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::files_in;
using testing_support::read_file;
using testing_support::ScratchFolder;

struct ArgumentsCase {
  std::vector<std::string> arguments;
  std::string answer;
};

const std::vector<ArgumentsCase> kCases = {
    {{"--help"}, testing_support::kUsage},
    {{"-h"}, testing_support::kUsage},
    {{"--version"}, testing_support::kVersionAnswer},
    {{"--dry-run"}, testing_support::kArgumentsRefused},
    {{"/?"}, testing_support::kArgumentsRefused},
    {{""}, testing_support::kArgumentsRefused},
    {{"--help", "rune.ini"}, testing_support::kArgumentsRefused},
    {{"--version", "--version"}, testing_support::kArgumentsRefused},
    {{"--check", "--check"}, testing_support::kArgumentsRefused},
    {{"--check", "rune.ini"}, testing_support::kArgumentsRefused},
    {{"--CHECK"}, testing_support::kArgumentsRefused},
};

TEST(Arguments, AreAnsweredAndTouchNothing) {
  ScratchFolder tools;
  const std::string interpreter = tools / "interpreter";
  const std::string commands = tools / "commands";  // the command lines run
  testing_support::write_file(
      interpreter, "#!/bin/sh\necho \"$*\" >> " + commands + "\n");
  chmod(interpreter.c_str(), 0755);
  for (bool with_configuration : {true, false}) {
    ScratchFolder game;
    if (with_configuration)
      testing_support::write_file(game / "rune.ini", testing_support::kOriginal);
    const std::map<std::string, std::string> before = files_in(game.path());
    testing_support::FolderHeld held(game.path());
    for (const ArgumentsCase& c : kCases) {
      SCOPED_TRACE(c.arguments[0] + (with_configuration ? " with" : " without") +
                   " rune.ini");
      std::vector<std::string> command = {"/usr/bin/timeout", "20",
                                          KV_INST2_PATH};
      command.insert(command.end(), c.arguments.begin(), c.arguments.end());
      testing_support::ProgramRun run = testing_support::run_program(
          command, game.path(), {{"COMSPEC", interpreter}});
      EXPECT_EQ(run.output, c.answer);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(files_in(game.path()), before);
    }
  }
  EXPECT_EQ(read_file(commands), "<missing>");
}

}  // namespace
