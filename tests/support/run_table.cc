#include "tests/support/run_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/scratch_folder.h"

namespace testing_support {
namespace {

using Files = std::map<std::string, std::string>;

struct RunCase {
  const char* name;
  Files before;
  std::vector<std::string> read_only;
  int runs;
  std::string output;  // of the last run
  Files after;         // every file in the folder
};

const std::string kWithoutSection = "[Core.System]\r\nPaths=..\\System\r\n\r\n";
const std::string kSectionAtEnd = "[Core.System]\r\n\r\n[Engine.GameEngine]\r\nA=1";
const std::string kSectionAtEndPatched =
    "[Core.System]\r\n\r\n[Engine.GameEngine]\r\nA=1\r\n"
    "ServerPackages=StoneSpiralEditions\r\n";
const std::string kUtf16 = utf16(kOriginal);
const std::string kUtf16Lf = utf16(kOriginalLf);
const std::string kMissingReport = "\r\n" + kMissingConfigurationReport + "\r\n";
const std::string kNotAFileReport = "\r\n" + kNotAFileConfigurationReport + "\r\n";

const std::vector<RunCase> kRunTable = {
    {"first run", {{"rune.ini", kOriginal}}, {}, 1, kUpdated,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"rune.ini", kPatched}}},
    {"next run", {{"rune.ini", kOriginal}}, {}, 2, kAlreadyPresent,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"rune.ini", kPatched}}},
    {"missing rune.ini", {}, {}, 1, kMissingReport, {{"kvb_rune.bak", ""}}},
    {"read-only rune.ini", {{"rune.ini", kOriginal}}, {"rune.ini"}, 1,
     kNotInstalled,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"kvo_rune.ini", kPatched},
      {"rune.ini", kOriginal}}},
    {"leftover work file",
     {{"rune.ini", kOriginal}, {"kvo_rune.ini", std::string(10000, 'x')}},
     {}, 1, kUpdated,
     {{"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal},
      {"rune.ini", kPatched}}},
    {"RUNE.INI patched in place", {{"RUNE.INI", kOriginal}}, {}, 1, kUpdated,
     {{"RUNE.INI", kPatched},
      {"kvb_rune.bak", kOriginal},
      {"kvb_rune.ini", kOriginal}}},
    {"configuration without the section", {{"rune.ini", kWithoutSection}}, {},
     1, kNotFound,
     {{"kvb_rune.bak", kWithoutSection}, {"rune.ini", kWithoutSection}}},
    {"rune.ini a folder holding files", {{"rune.ini/a.ini", kOriginal}}, {}, 1,
     kNotAFileReport,
     {{"kvb_rune.bak", ""}, {"rune.ini/", kFolderEntry}, {"rune.ini/a.ini", kOriginal}}},
    {"read-only empty first backup",
     {{"rune.ini", kOriginal}, {"kvb_rune.bak", ""}}, {"kvb_rune.bak"}, 1,
     kBackupNotMade, {{"kvb_rune.bak", ""}, {"rune.ini", kOriginal}}},
    {"section at the end of the file", {{"rune.ini", kSectionAtEnd}}, {}, 1,
     kUpdated,
     {{"kvb_rune.bak", kSectionAtEnd},
      {"kvb_rune.ini", kSectionAtEnd},
      {"rune.ini", kSectionAtEndPatched}}},
    {"LF line ends", {{"rune.ini", kOriginalLf}}, {}, 1, kUpdated,
     {{"kvb_rune.bak", kOriginalLf},
      {"kvb_rune.ini", kOriginalLf},
      {"rune.ini", kPatched}}},
    {"UTF-16 with CR LF line ends", {{"rune.ini", kUtf16}}, {}, 1, kNotFound,
     {{"kvb_rune.bak", kUtf16}, {"rune.ini", kUtf16}}},
    {"UTF-16 with LF line ends", {{"rune.ini", kUtf16Lf}}, {}, 1, kNotFound,
     {{"kvb_rune.bak", kUtf16Lf}, {"rune.ini", kUtf16Lf}}},
};

// The exit code of --check that agrees with what a run said; none where the
// run ended on what only its commands find out.
std::optional<int> verdict_of(const std::string& output) {
  const std::map<std::string, int> verdicts = {
      {kAlreadyPresent, 0}, {kUpdated, 1},        {kNotFound, 2},
      {kMissingReport, 2},  {kNotInstalled, 3},   {kNotAFileReport, 3},
  };
  auto verdict = verdicts.find(output);
  if (verdict == verdicts.end()) return std::nullopt;
  return verdict->second;
}

}  // namespace

void check_run_table(const ProgramRunner& run, const ProgramLook& look) {
  for (const RunCase& c : kRunTable) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    std::string game = scratch / "J\xC3\xB6rg/Games/Rune/System";
    std::filesystem::create_directories(game);
    for (const auto& [name, bytes] : c.before) {
      std::filesystem::create_directories(
          std::filesystem::path(game + "/" + name).parent_path());
      write_file(game + "/" + name, bytes);
    }
    for (const std::string& name : c.read_only) make_read_only(game + "/" + name);
    std::string output;
    for (int i = 0; i < c.runs - 1; ++i) output = run(game);
    const Files before_look = files_in(game);
    const int verdict = look(game).exit_code;
    EXPECT_EQ(files_in(game), before_look);
    output = run(game);
    EXPECT_EQ(masked_segment(output), c.output);
    EXPECT_EQ(files_in(game), c.after);
    std::optional<int> agreed = verdict_of(c.output);
    if (agreed) {
      EXPECT_EQ(verdict, *agreed) << "the look's exit code";
    }
  }
}

}  // namespace testing_support
