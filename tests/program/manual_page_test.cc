// The table of offsets in kv_inst2(1), which the build makes from the
// sources: the offset in the report of a real run names the step that
// failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/users.h"

namespace {

using testing_support::ProgramRun;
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
  // The run, in the game folder; none: kv_inst2 run there as it is.
  std::function<ProgramRun(const ScratchFolder& game)> run = {};
};

ProgramRun run_in(const ScratchFolder& game) {
  return testing_support::run_program({KV_INST2_PATH}, game.path(), {},
                                      {"COMSPEC"});
}

// A run by a user whom the file's mode binds: the test user, when the test
// runs as root, who ignores it.
ProgramRun run_bound_by_modes(const ScratchFolder& game) {
  using testing_support::TestUser;
  if (!testing_support::running_as_root()) return run_in(game);
  for (const char* name : {"", "/rune.ini", "/kvb_rune.bak"})
    if (std::filesystem::exists(game.path() + name))
      testing_support::give_to(game.path() + name, TestUser::kTest);
  return testing_support::run_as(TestUser::kTest, {KV_INST2_PATH}, game.path());
}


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
       "Path/File access error",
       "open rune.ini to read, where it exists, and check that it is a file"},
      {"rune.ini unreadable",
       [](const ScratchFolder& game) {
         testing_support::write_file(game / "rune.ini",
                                     testing_support::kOriginal);
         std::filesystem::permissions(game / "rune.ini",
                                      std::filesystem::perms::none);
       },
       "Path/File access error",
       "open rune.ini to read, where it exists, and check that it is a file",
       run_bound_by_modes},
      {"kvb_rune.bak a folder", folder_at("kvb_rune.bak"),
       "Path/File access error", "open kvb_rune.bak to read and write"},
      {"kvo_rune.ini a folder", folder_at("kvo_rune.ini"),
       "Path/File access error", "open kvo_rune.ini to read, where it can be read"},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder game;
    c.set_up(game);
    std::string output = (c.run ? c.run : run_in)(game).output;
    std::smatch report;
    ASSERT_TRUE(std::regex_search(
        output, report,
        std::regex(c.report + " in module KV_INST2 at address [0-9A-F]{4}:([0-9A-F]{4})")))
        << output;
    EXPECT_EQ(step_of(page, report[1]).substr(0, c.step.size()), c.step);
  }
}

// The page as man shows it on a terminal of that many columns, in plain
// ASCII.
std::string rendered(const std::string& page, int columns) {
  return testing_support::run_program(
             {"/usr/bin/env", "groff", "-man", "-Tascii", "-P-cbou",
              "-rLL=" + std::to_string(columns - 2) + "n", page},
             "/", {}, {}, testing_support::Output::kStandardOutputOnly)
      .output;
}

// A line may end in a hyphen only where the page's text has one: a word
// cut in two there would read as another (ER- ROR, in- stall_work_file).
TEST(ManualPage, NoWordIsHyphenatedAtAnyWidth) {
  for (const char* page : {KV_INST2_MANUAL_PAGE, KVCMD_MANUAL_PAGE}) {
    const std::string source =
        std::regex_replace(read_file(page), std::regex(R"(\\-)"), "-");
    for (int columns = 40; columns <= 160; columns += 3) {
      SCOPED_TRACE(std::string(page) + " on " + std::to_string(columns) +
                   " columns");
      std::istringstream lines(rendered(page, columns));
      std::string line, next;
      ASSERT_TRUE(std::getline(lines, line)) << "groff showed nothing";
      for (; std::getline(lines, next); line = next) {
        std::smatch cut, rest;
        if (!std::regex_search(line, cut, std::regex(R"([^ ]*[A-Za-z]-$)")))
          continue;
        std::regex_search(next, rest, std::regex(R"([^ ]+)"));
        EXPECT_NE(source.find(cut.str() + rest.str()), std::string::npos)
            << cut.str() << " " << rest.str();
      }
    }
  }
}

}  // namespace
