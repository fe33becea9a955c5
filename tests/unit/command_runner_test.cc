/*
 * Tests how CommandRunner picks the command interpreter, what it hands over, and which steps it
 * runs before and after a command. ScriptedCommands supplies the environment and records each
 * interpreter call before passing it on, so attempts that fail are seen as well. The CommandSteps
 * fixture fills the runner's slots with callbacks that log their names in steps_, and its tests
 * compare that log with kCycle. Errors are checked as numbers, with 0 for a command that raised
 * none.
 */
#include "host/command_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/run_error.h"
#include "tests/support/double_stack.h"
#include "tests/support/files.h"
#include "tests/support/run_errors.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_console.h"

namespace {

using host::CommandRunner;
using platform::dos_error;
using testing_support::Call;
using testing_support::DoubleStack;
using testing_support::FaultInjector;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::write_file;
using Strings = std::vector<std::string>;

// An environment of the test's choice and a record of what the interpreter
// was handed.
class ScriptedCommands : public testing_support::DosWrapper {
 public:
  using DosWrapper::DosWrapper;

  std::optional<Strings> environment_strings;
  Strings interpreters;
  Strings command_lines;

  // Unset means the wrapped environment; an empty list is a real choice, an environment with no
  // variables.
  Strings environment() override {
    return environment_strings ? *environment_strings
                               : DosWrapper::environment();
  }
  platform::DosReply run_interpreter(std::string_view interpreter,
                                     std::string_view command_line) override {
    interpreters.emplace_back(interpreter);
    command_lines.emplace_back(command_line);
    return DosWrapper::run_interpreter(interpreter, command_line);
  }
};

// "<default>" is a marker in the table, replaced below by the path of the platform's own
// interpreter. An empty COMSPEC is different: it counts as found and gives an empty path, with no
// fallback.
TEST(CommandRunner, FindsTheInterpreter) {
  struct Case {
    const char* name;
    Strings environment;
    std::string interpreter;
  } cases[] = {
      {"the value byte for byte", {"PATH=/bin", "COMSPEC=/opt/cmd "}, "/opt/cmd "},
      {"the first of two", {"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
      {"an empty value", {"COMSPEC="}, ""},
      {"lower case does not count", {"comspec=/x"}, "<default>"},
      {"a blank before the sign does not count", {"COMSPEC =/x"}, "<default>"},
      {"a longer name does not count", {"COMSPECX=/x"}, "<default>"},
      {"none at all", {}, "<default>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleStack<ScriptedCommands> stack;
    ScriptedCommands& dos = stack.dos;
    dos.environment_strings = c.environment;
    host::Console console(dos);
    CommandRunner runner(dos, console);
    std::string expected =
        c.interpreter == "<default>" ? dos.default_interpreter().path : c.interpreter;
    EXPECT_EQ(runner.find_interpreter(), expected);
  }
}

// A platform whose own interpreter is refused, and says why.
class RefusedInterpreter : public testing_support::ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  // Without COMSPEC the runner has to turn to default_interpreter(), which here gives a reason in
  // place of an interpreter.
  Strings environment() override { return {}; }
  platform::Interpreter default_interpreter() override {
    return {{}, "kvcmd is not trusted: /srv may be written by its group."};
  }
};

TEST(CommandRunner, RefusedInterpreterEndsTheRunAfterTheLineThatSaysWhy) {
  DoubleStack<RefusedInterpreter> stack;
  host::Console console(stack.dos);
  // Opened first because the refusal is expected as a line of console output, prefixed with
  // "ERROR: " and ended by CR LF.
  console.open_console();
  CommandRunner runner(stack.dos, console);
  EXPECT_EQ(testing_support::error_of([&] { runner.check_interpreter(); }),
            host::kIllegalFunctionCall);
  EXPECT_EQ(stack.dos.standard_output,
            "ERROR: kvcmd is not trusted: /srv may be written by its "
            "group.\r\n");
}

// The steps around a command, in their order, with the command between.
// With no COMSPEC, the platform's own interpreter runs the commands.
class CommandSteps : public ::testing::Test {
 protected:
  // Before slot 2 and after slot 3 stay empty on purpose, so kCycle also shows that an unfilled
  // slot is passed over and the later ones still run.
  void SetUp() override {
    dos_.environment_strings = Strings{};
    for (int slot = 1; slot <= CommandRunner::kSlots; ++slot) {
      if (slot != 2)
        runner_.fill_before_slot(slot, [this, slot] {
          steps_.push_back("before " + std::to_string(slot));
        });
      if (slot != 3)
        runner_.fill_after_slot(slot, [this, slot] {
          steps_.push_back("after " + std::to_string(slot));
        });
    }
  }

  int error_of(const std::string& command) {
    return testing_support::error_of([&] { runner_.run_command(command); });
  }

  const Strings kCycle = {"before 1", "before 3", "before 4",
                          "after 1",  "after 2",  "after 4"};
  // The order of these members matters, as they are built in it: stack_ needs the folder's path,
  // dos_ refers into stack_, and console_ and runner_ take dos_.
  ScratchFolder folder_;
  DoubleStack<ScriptedCommands> stack_{folder_.path()};
  FaultInjector& faults_ = stack_.faults;
  ScriptedCommands& dos_ = stack_.dos;
  host::Console console_{dos_};
  CommandRunner runner_{dos_, console_};
  Strings steps_;
};

TEST_F(CommandSteps, CommandRunsBetweenTheStepsInTheCurrentDirectory) {
  write_file(folder_ / "a", "bytes");
  EXPECT_EQ(error_of("copy a b > nul"), 0);
  EXPECT_EQ(steps_, kCycle);
  // steps_ does not log the command itself, so the recorded interpreter and the copied bytes show
  // that it ran.
  EXPECT_EQ(dos_.interpreters, Strings{dos_.default_interpreter().path});
  EXPECT_EQ(read_file(folder_ / "b"), "bytes");
}

// The 124 characters are the longest line accepted; OverlongCommandStartsNothing shows 125
// refused. The empty line is handed over as well, and blanks and case are kept.
TEST_F(CommandSteps, CommandLinesReachTheInterpreterUnchanged) {
  const Strings lines = {"", "del kvo_rune.ini", " Mixed  CASE > NUL ",
                         std::string(124, 'x')};
  for (const std::string& line : lines) EXPECT_EQ(error_of(line), 0);
  EXPECT_EQ(dos_.command_lines, lines);
}

// The copy has no source to read, yet the result is 0: a command's own failure is not an error of
// the run.
TEST_F(CommandSteps, FailingCommandGoesUnnoticed) {
  EXPECT_EQ(error_of("copy missing b > nul"), 0);
  EXPECT_EQ(steps_, kCycle);
}

TEST_F(CommandSteps, OverlongCommandStartsNothing) {
  EXPECT_EQ(error_of(std::string(125, 'x')), host::kIllegalFunctionCall);
  // The length is checked before the first step, so there is nothing to undo.
  EXPECT_TRUE(steps_.empty());
  EXPECT_TRUE(dos_.command_lines.empty());
}

TEST_F(CommandSteps, InterpreterThatCannotStartFailsAfterEverythingIsBack) {
  struct Case {
    const char* name;
    std::string comspec;
  } cases[] = {
      {"missing", "COMSPEC=" + (folder_ / "no-such-interpreter")},
      {"a folder", "COMSPEC=" + folder_.path()},
      {"empty", "COMSPEC="},
      {"not executable", "COMSPEC=" + (folder_ / "plain")},
  };
  // The content would do for a script, so this case relies on the file having no execute
  // permission.
  write_file(folder_ / "plain", "#!/bin/sh\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steps_.clear();
    dos_.environment_strings = Strings{c.comspec};
    // "del x" tells the cases apart from a fallback: the default interpreter would start, and a
    // failing command gives 0. The full cycle shows that the after steps run before the error gets
    // out.
    EXPECT_EQ(error_of("del x"), host::kIllegalFunctionCall);
    EXPECT_EQ(steps_, kCycle);
  }
}

TEST_F(CommandSteps, LackOfMemoryIsOutOfMemory) {
  // Fails the first interpreter call. This one failure maps to its own error, where the other
  // failed starts give kIllegalFunctionCall, and the after steps still run.
  faults_.fail(Call::kRunInterpreter, 1,
               dos_error(platform::kDosNotEnoughMemory));
  EXPECT_EQ(error_of("del x"), host::kOutOfMemory);
  EXPECT_EQ(steps_, kCycle);
}

}  // namespace
