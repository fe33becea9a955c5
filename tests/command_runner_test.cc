/*
 * Checks how a command line becomes a DOS command tail, which interpreter is chosen for it, and
 * what happens around its execution. The tail and interpreter tests go through tables of cases,
 * while the CommandSteps fixture fills the runner's slots with steps that log themselves to one
 * list. Each run is then judged by that list, by the error number thrown and by the tails that the
 * scripted DOS received. The list must be the full cycle once the interpreter has been called,
 * even when it could not start, and empty when the command is refused beforehand.
 */
#include "host/command_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console.h"
#include "host/run_error.h"
#include "tests/test_support.h"

namespace {

using host::CommandRunner;
using testing_support::Call;
using testing_support::dos_error;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::ScriptedDos;
using testing_support::write_file;
using namespace std::string_literals;

// A tail is a length byte, the text and a carriage return that the length leaves out. "del
// kvo_rune.ini" has 16 characters, and "/C " makes them 19, hence \x13. An empty command gets no
// "/C " and the length 0; its literal needs the s suffix, since a plain C string would end at that
// zero byte. The longest case, 124 characters, reaches 127, or \x7F.
TEST(CommandRunner, CommandTails) {
  struct Case {
    std::string command;
    std::string tail;
  } cases[] = {
      {"", "\x00\r"s},
      {"copy rune.ini kvb_rune.bak > nul",
       "\x23/C copy rune.ini kvb_rune.bak > nul\r"},
      {"del kvo_rune.ini", "\x13/C del kvo_rune.ini\r"},
      {" Mixed  CASE > NUL ", "\x16/C  Mixed  CASE > NUL \r"},
      {std::string(124, 'x'), "\x7F/C " + std::string(124, 'x') + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(CommandRunner::command_tail(c.command), c.tail);
  }
}

TEST(CommandRunner, FindsTheInterpreter) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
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
    ScriptedDos dos;
    dos.environment_strings = c.environment;
    host::Console console(dos);
    CommandRunner runner(dos, console);
    // The default path is known only from the DOS object, so the table writes "<default>" where it
    // is expected. An empty COMSPEC is a value of its own and does not lead there.
    std::string expected =
        c.interpreter == "<default>" ? dos.default_interpreter() : c.interpreter;
    EXPECT_EQ(runner.find_interpreter(), expected);
  }
}

TEST(CommandRunner, DefaultInterpreterIsTheBundledOneBesideTheProgram) {
  ScriptedDos dos;
  std::string path = dos.default_interpreter();
  EXPECT_EQ(path.substr(path.rfind('/')), "/kvcmd");
}

// The steps around a command, in their order, with the command between.
class CommandSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Slot 2 before the command and slot 3 after it stay unfilled, so that the runs also show that
    // an empty slot is passed over.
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

  // Gives the number of the RunError that the command raised, or 0 when it raised none. Other
  // exceptions pass through and fail the test.
  int error_of(const std::string& command) {
    try {
      runner_.run_command(command);
    } catch (const host::RunError& error) {
      return error.number;
    }
    return 0;
  }

  const std::vector<std::string> kCycle = {"before 1", "before 3", "before 4",
                                           "after 1", "after 2", "after 4"};
  ScratchFolder folder_;
  ScriptedDos dos_;
  host::Console console_{dos_};
  CommandRunner runner_{dos_, console_};
  std::vector<std::string> steps_;
};

TEST_F(CommandSteps, CommandRunsBetweenTheSteps) {
  write_file(folder_ / "a", "bytes");
  dos_.environment_strings = std::vector<std::string>{"COMSPEC=" KVCMD_PATH};
  EXPECT_EQ(error_of("copy a b > nul"), 0);
  EXPECT_EQ(steps_, kCycle);
  EXPECT_EQ(dos_.commands_run,
            std::vector<std::string>{"\x11/C copy a b > nul\r"});
  EXPECT_EQ(read_file(folder_ / "b"), "bytes");
}

TEST_F(CommandSteps, FailingCommandGoesUnnoticed) {
  dos_.environment_strings = std::vector<std::string>{"COMSPEC=" KVCMD_PATH};
  EXPECT_EQ(error_of("copy missing b > nul"), 0);
  EXPECT_EQ(steps_, kCycle);
}

// With "/C " the 125 characters come to 128, one more than the longest tail in CommandTails. The
// length is checked before the first step, so there is nothing to put back.
TEST_F(CommandSteps, OverlongCommandStartsNothing) {
  EXPECT_EQ(error_of(std::string(125, 'x')), host::kIllegalFunctionCall);
  EXPECT_TRUE(steps_.empty());
  EXPECT_TRUE(dos_.commands_run.empty());
}

// The steps after the command must run although it never started, since they put back what the
// steps before it changed. Only then does the error reach the caller.
TEST_F(CommandSteps, InterpreterThatCannotStartFailsAfterEverythingIsBack) {
  struct Case {
    const char* name;
    std::string comspec;
  } cases[] = {
      {"missing", "COMSPEC=/no/such/interpreter"},
      {"a folder", "COMSPEC=/tmp"},
      {"empty", "COMSPEC="},
      {"not executable", "COMSPEC=" + (folder_ / "plain")},
  };
  // The file has to exist by the time of the loop, or its case would only repeat the one of the
  // missing interpreter.
  write_file(folder_ / "plain", "#!/bin/sh\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the steps of the case before would otherwise count in this
    // one.
    steps_.clear();
    dos_.environment_strings = std::vector<std::string>{c.comspec};
    EXPECT_EQ(error_of("del x"), host::kIllegalFunctionCall);
    EXPECT_EQ(steps_, kCycle);
  }
}

TEST_F(CommandSteps, LackOfMemoryIsOutOfMemory) {
  dos_.fail(Call::kExecute, 1, dos_error(platform::kDosNotEnoughMemory));
  EXPECT_EQ(error_of("del x"), host::kOutOfMemory);
  EXPECT_EQ(steps_, kCycle);
}

}  // namespace
