// The checker of the promises on what a copy in place leaves (cmd.exe's):
// a copy of the work file over rune.ini that failed or was cut short may
// leave an install cut short, and a killed copy of the first backup a
// beginning of the original; nothing else passes, and a copy that puts a
// whole file in place (kvcmd's) passes neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::Copies;
using testing_support::kNotInstalled;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::kUpdated;
using testing_support::RunEnd;
using Lines = std::vector<std::string>;

const std::string kTorn = kPatched.substr(0, 40);
const std::string kNeither =
    "rune.ini is neither the original nor the whole patched file";

struct LeftCase {
  const char* what;
  std::map<std::string, std::string> left;  // by a first run over kOriginal
  std::string output;
  RunEnd end;
  Lines in_place;  // the promises broken, judged for copies in place
  Lines whole;     // and for copies that put a whole file in place
};

const std::map<std::string, std::string> kInstallCutShort = {
    {"rune.ini", kTorn},
    {"kvb_rune.bak", kOriginal},
    {"kvb_rune.ini", kOriginal},
    {"kvo_rune.ini", kPatched}};

std::map<std::string, std::string> cut_short_with(const std::string& name,
                                                  const std::string& bytes) {
  std::map<std::string, std::string> left = kInstallCutShort;
  left[name] = bytes;
  return left;
}

const LeftCase kLeftCases[] = {
    {"the install's copy failed after it cut rune.ini", kInstallCutShort,
     kNotInstalled, RunEnd::kByItself, {}, {kNeither}},
    {"the install's copy killed", kInstallCutShort, "", RunEnd::kKilled, {},
     {kNeither}},
    {"rune.ini cut, NUL bytes up to the work file's length",
     cut_short_with("rune.ini",
                    kTorn + std::string(kPatched.size() - kTorn.size(), '\0')),
     kNotInstalled, RunEnd::kByItself, {}, {kNeither}},
    {"\"Success!\" with rune.ini cut", kInstallCutShort, kUpdated,
     RunEnd::kByItself,
     {"\"Success!\" without the patched rune.ini"},
     {kNeither, "\"Success!\" without the patched rune.ini"}},
    {"the work file torn too", cut_short_with("kvo_rune.ini", kTorn + "x"), "",
     RunEnd::kKilled, {kNeither}, {kNeither}},
    {"rune.ini a byte other than NUL after the beginning",
     cut_short_with("rune.ini", kTorn + "x"), "", RunEnd::kKilled, {kNeither},
     {kNeither}},
    {"the previous copy not the original",
     cut_short_with("kvb_rune.ini", kPatched), "", RunEnd::kKilled,
     {kNeither,
      "the previous copy is not the configuration that the run started from"},
     {kNeither,
      "the previous copy is not the configuration that the run started from"}},
    {"the first backup's copy killed",
     {{"rune.ini", kOriginal}, {"kvb_rune.bak", kOriginal.substr(0, 20)}}, "",
     RunEnd::kKilled, {}, {"the first backup is not the whole original"}},
    {"the first backup's copy failed: the run cuts it away",
     {{"rune.ini", kOriginal}, {"kvb_rune.bak", kOriginal.substr(0, 20)}}, "",
     RunEnd::kByItself, {"the first backup is not the whole original"},
     {"the first backup is not the whole original"}},
};

TEST(Promises, CopiesInPlaceMayLeaveAnInstallCutShortAndNothingElse) {
  for (const LeftCase& c : kLeftCases) {
    SCOPED_TRACE(c.what);
    testing_support::ScratchFolder scratch;
    const std::string game = scratch / "System";
    std::filesystem::create_directory(game);
    testing_support::write_file(game + "/rune.ini", kOriginal);
    testing_support::plant_tree_beside(game);
    testing_support::Look before = testing_support::look_at(game);
    for (const auto& [name, bytes] : c.left)
      testing_support::write_file(game + "/" + name, bytes);
    testing_support::Look after = testing_support::look_at(game);
    testing_support::Runner runner = testing_support::this_runner();
    EXPECT_EQ(testing_support::broken_promises(game, before, after, runner,
                                               c.output, c.end,
                                               Copies::kInPlace),
              c.in_place);
    EXPECT_EQ(testing_support::broken_promises(game, before, after, runner,
                                               c.output, c.end, Copies::kWhole),
              c.whole);
    testing_support::remove_tree_beside(game);
  }
}

}  // namespace
