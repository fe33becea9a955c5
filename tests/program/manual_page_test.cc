// The table of offsets in kv_inst2(1), which the build makes from the
// sources: the offset in the report of a real run names the step that
// failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::read_file;
using testing_support::ScratchFolder;

// The step that the page's table gives for the offset, without its fonts.
std::string step_of(const std::string& page, const std::string& offset) {
  std::smatch row;
  if (!std::regex_search(page, row, std::regex("\n\\.B " + offset + "\n([^\n]*)")))
    return "<no row for " + offset + ">";
  return std::regex_replace(row[1].str(), std::regex("\\\\f[BIP]"), "");
}

struct OffsetCase {
  const char* what;
  std::function<void(const ScratchFolder& game)> set_up;
  std::string report;  // the report's text
  std::string step;    // how the table's row begins
};

TEST(ManualPage, OffsetsOfReportsNameTheStepThatFailed) {
  const std::string page = read_file(KV_INST2_MANUAL_PAGE);
  auto folder_at = [](const std::string& name) {
    return [name](const ScratchFolder& game) {
      testing_support::write_file(game / "rune.ini", testing_support::kOriginal);
      std::filesystem::create_directory(game / name);
    };
  };
  const std::vector<OffsetCase> cases = {
      {"rune.ini a link to nothing",
       [](const ScratchFolder& game) {
         std::filesystem::create_symlink("nowhere.ini", game / "rune.ini");
       },
       "File not found",
       "open rune.ini to read (in holds_configuration, from make_first_backup "
       "with kvb_rune.bak"},
      {"rune.ini a folder",
       [](const ScratchFolder& game) {
         std::filesystem::create_directory(game / "rune.ini");
       },
       "Path/File access error", "check that rune.ini, where it exists, is a file"},
      {"kvb_rune.bak a folder", folder_at("kvb_rune.bak"),
       "Path/File access error", "open kvb_rune.bak to read and write"},
      {"kvo_rune.ini a folder", folder_at("kvo_rune.ini"),
       "Path/File access error", "open kvo_rune.ini to read, where it can be read"},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder game;
    c.set_up(game);
    std::string output =
        testing_support::run_program({KV_INST2_PATH}, game.path(), {},
                                     {"COMSPEC"})
            .output;
    std::smatch report;
    ASSERT_TRUE(std::regex_search(
        output, report,
        std::regex(c.report + " in module KV_INST2 at address [0-9A-F]{4}:([0-9A-F]{4})")))
        << output;
    EXPECT_EQ(step_of(page, report[1]).substr(0, c.step.size()), c.step);
  }
}

}  // namespace
