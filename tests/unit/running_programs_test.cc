#include "host/running_programs.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/double_stack.h"

namespace {

// A program of the test's choosing runs from the folder.
class ScriptedProgram : public testing_support::DosWrapper {
 public:
  using DosWrapper::DosWrapper;
  std::string name;
  std::string program_running_here() override { return name; }
};

// Anyone may name a program that runs from a folder they may write, so its
// name must not rewrite what the terminal shows.
TEST(RunningPrograms, NameIsShownInPrintableAsciiAndCutShort) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"none", "", ""},
      {"a plain name", "Rune.exe", "Rune.exe"},
      {"blanks and punctuation", "UCC server~1.exe", "UCC server~1.exe"},
      {"control bytes and escapes", "\r\x1b[2KSuccess!\r\n\x7f",
       "??[2KSuccess!???"},
      {"UTF-8 letters, a byte each", "J\xc3\xb6rg.exe", "J??rg.exe"},
      {"64 bytes", std::string(64, 'x'), std::string(64, 'x')},
      {"cut at 64 bytes", std::string(64, 'x') + "\x1b[8m",
       std::string(64, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::DoubleStack<ScriptedProgram> stack;
    stack.dos.name = c.name;
    EXPECT_EQ(host::RunningPrograms(stack.dos).running_here(), c.shown);
  }
}

}  // namespace
