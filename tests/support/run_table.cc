#include "tests/support/run_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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
// What a copy of the patched configuration cut short leaves: its first
// bytes, and NUL bytes up to its length where the copy set that first.
const std::string kTorn = kPatched.substr(0, 40);
const std::string kTornInFullLength =
    kTorn + std::string(kPatched.size() - kTorn.size(), '\0');

// A run cut short as it copied the work file over rune.ini, with both
// copies and the work file whole, and what the next run leaves.
Files cut_install(const std::string& configuration) {
  return {{"kvb_rune.bak", kOriginal},
          {"kvb_rune.ini", kOriginal},
          {"kvo_rune.ini", kPatched},
          {"rune.ini", configuration}};
}
const Files kInstallCompleted = {{"kvb_rune.bak", kOriginal},
                                 {"kvb_rune.ini", kOriginal},
                                 {"rune.ini", kPatched}};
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
    {"install cut short, rune.ini left empty", cut_install(""), {}, 1,
     kUpdated, kInstallCompleted},
    {"install cut short, rune.ini left torn", cut_install(kTorn), {}, 1,
     kUpdated, kInstallCompleted},
    {"install cut short, rune.ini left torn in its full length",
     cut_install(kTornInFullLength), {}, 1, kUpdated, kInstallCompleted},
};

}  // namespace

void check_run_table(const ProgramRunner& run) {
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
    for (int i = 0; i < c.runs; ++i) output = run(game);
    EXPECT_EQ(masked_segment(output), c.output);
    EXPECT_EQ(files_in(game), c.after);
  }
}

}  // namespace testing_support
