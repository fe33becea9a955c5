// The Windows program's command line under Wine: "/?", "-h" and "--help"
// give the usage and "--version" the version, with CR LF line ends; any
// other argument is refused in one line; nothing is touched either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/answers.h"
#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/wine/windows_program.h"

namespace {

using testing_support::files_in;

// The POSIX answer as the Windows program gives it.
std::string windows_answer(std::string answer) {
  auto replace = [&](const std::string& from, const std::string& to) {
    std::size_t at = answer.find(from);
    if (at != std::string::npos) answer.replace(at, from.size(), to);
  };
  replace(testing_support::kUsageHelpLine,
          "  /?, -h, --help    show this help; touches nothing\n");
  replace(testing_support::kUsageOutcomeTest,
          "  kv_inst2 | find \"Rune.ini file\" >nul\n");
  replace(testing_support::kUsageDocumentation,
          "Every message and report, and what to do about it: README.txt, "
          "beside\nkv_inst2.exe in its zip.\n");
  std::string with_cr;
  for (char c : answer) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return with_cr;
}

TEST(ArgumentsUnderWine, AreAnsweredAndTouchNothing) {
  const std::string usage = windows_answer(testing_support::kUsage);
  const std::string refused = windows_answer(testing_support::kArgumentsRefused);
  const std::map<std::string, std::string> cases = {
      {"/?", usage},
      {"-h", usage},
      {"--help", usage},
      {"--version", windows_answer(testing_support::kVersionAnswer)},
      {"--dry-run", refused},
      {"/h", refused},
      {"/check", refused},
  };
  for (bool with_configuration : {true, false}) {
    testing_support::ScratchFolder game;
    if (with_configuration)
      testing_support::write_file(game / "rune.ini", testing_support::kOriginal);
    const std::map<std::string, std::string> before = files_in(game.path());
    for (const auto& [argument, answer] : cases) {
      SCOPED_TRACE(argument + (with_configuration ? " with" : " without") +
                   " rune.ini");
      testing_support::ProgramRun run =
          testing_support::run_windows_program(game.path(), {argument});
      EXPECT_EQ(run.output, answer);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(files_in(game.path()), before);
    }
  }
}

// The path of this machine's file as Wine's programs name it.
std::string windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// The usage's line for scripts, in a batch file of Wine's cmd.exe over the
// program's real output: its errorlevel is 0 exactly when the run left the
// line in place.
TEST(ArgumentsUnderWine, UsagesLineForScriptsTellsTheOutcome) {
  testing_support::ScratchFolder tools;
  const std::string script = tools / "outcome.cmd";
  testing_support::write_file(
      script, "@echo off\r\n" + windows_path(KV_WINDOWS_PROGRAM_PATH) +
                  " | find \"Rune.ini file\" >nul\r\necho %errorlevel%\r\n");
  struct Case {
    const char* what;
    std::string configuration;  // empty: none
    std::string said;
  } cases[] = {
      {"patched now", testing_support::kOriginal, "0\r\n"},
      {"patched before", testing_support::kPatched, "0\r\n"},
      {"no section", "[Core.System]\r\n\r\n", "1\r\n"},
      {"no rune.ini", "", "1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScratchFolder game;
    if (!c.configuration.empty())
      testing_support::write_file(game / "rune.ini", c.configuration);
    testing_support::ProgramRun run = testing_support::run_program(
        {"/usr/bin/wine", "cmd", "/c", windows_path(script)}, game.path(),
        {{"WINEDEBUG", "-all"}}, {},
        testing_support::Output::kStandardOutputOnly);
    EXPECT_EQ(run.output, c.said);
    const std::string left = c.configuration == testing_support::kOriginal
                                 ? testing_support::kPatched
                             : c.configuration.empty() ? "<missing>"
                                                       : c.configuration;
    EXPECT_EQ(testing_support::read_file(game / "rune.ini"), left);
  }
}

}  // namespace
