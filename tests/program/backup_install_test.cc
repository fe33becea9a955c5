// Backup and install end to end: what the real program leaves on disk and
// which command lines it hands to the interpreter, run after run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::file_exists;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::kUpdated;
using testing_support::kAlreadyPresent;
using testing_support::kNotInstalled;
using testing_support::folder_names;
using testing_support::make_read_only;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::ScratchFolder;
using testing_support::write_file;


const std::string kBackupCopy = "copy rune.ini kvb_rune.bak > nul";
const std::string kPreviousCopy = "copy rune.ini kvb_rune.ini > nul";
const std::string kInstall = "copy kvo_rune.ini Rune.ini > nul";
const std::string kRemove = "del kvo_rune.ini";

// A game folder beside an interpreter that logs each command line it is
// given and hands it on to the real one.
class BackupInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(game_.c_str(), 0755);
    write_file(interpreter_, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> " + log_ +
                                 "\nexec " KVCMD_PATH " \"$@\"\n");
    chmod(interpreter_.c_str(), 0755);
  }

  std::string in_game(const std::string& name) const {
    return game_ + "/" + name;
  }

  // The output of one run; the commands it ran are in commands().
  std::string run() {
    write_file(log_, "");
    auto result =
        run_program({KV_INST2_PATH}, game_, {{"COMSPEC", interpreter_}});
    EXPECT_EQ(result.exit_code, 0);
    return result.output;
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    std::string text = read_file(log_);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) !=
                                     std::string::npos;
         start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  ScratchFolder folder_;
  std::string game_ = folder_ / "game";
  std::string log_ = folder_ / "commands.log";
  std::string interpreter_ = folder_ / "logging-interpreter";
};

using Names = std::vector<std::string>;

TEST_F(BackupInstall, FirstRunKeepsBothCopiesAndInstalls) {
  write_file(in_game("rune.ini"), kOriginal);
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(commands(), Names({kBackupCopy, kPreviousCopy, kInstall, kRemove}));
  EXPECT_EQ(folder_names(game_),
            Names({"kvb_rune.bak", "kvb_rune.ini", "rune.ini"}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

TEST_F(BackupInstall, NextRunOnlyRemovesTheWorkFile) {
  write_file(in_game("rune.ini"), kOriginal);
  run();
  write_file(in_game("kvb_rune.ini"), "earlier copy");
  EXPECT_EQ(run(), kAlreadyPresent);
  EXPECT_EQ(commands(), Names({kRemove}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.ini")), "earlier copy");
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

TEST_F(BackupInstall, EmptyFirstBackupIsMadeAgain) {
  write_file(in_game("rune.ini"), kPatched);
  write_file(in_game("kvb_rune.bak"), "");
  EXPECT_EQ(run(), kAlreadyPresent);
  EXPECT_EQ(commands(), Names({kBackupCopy, kRemove}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kPatched);
}

TEST_F(BackupInstall, ReadOnlyFirstBackupWithBytesIsLeftAlone) {
  write_file(in_game("rune.ini"), kOriginal);
  write_file(in_game("kvb_rune.bak"), "first");
  make_read_only(in_game("kvb_rune.bak"));
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(commands(), Names({kPreviousCopy, kInstall, kRemove}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "first");
}

// A folder without rune.ini is the wrong folder: the six lines, no command
// and nothing made; once rune.ini is there, the first run makes the backup.
TEST_F(BackupInstall, MissingConfigurationRunsNoCommandAndMakesNothing) {
  EXPECT_EQ(run(), testing_support::kNotFound);
  EXPECT_EQ(commands(), Names());
  EXPECT_EQ(folder_names(game_), Names());

  write_file(in_game("rune.ini"), kOriginal);
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
}

// A rune.ini that is there but leads nowhere keeps its report: the first
// backup's copy finds nothing to copy and leaves it empty.
TEST_F(BackupInstall, ConfigurationLinkedToNothingLeavesAnEmptyFirstBackup) {
  symlink("nowhere.ini", in_game("rune.ini").c_str());
  std::string output = run();
  EXPECT_EQ(testing_support::masked_segment(output),
            "\r\n" + testing_support::kConfigurationNotFoundReport + "\r\n");
  EXPECT_EQ(commands(), Names({kBackupCopy}));
  EXPECT_EQ(folder_names(game_), Names({"kvb_rune.bak", "rune.ini"}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "");
}

TEST_F(BackupInstall, LeftoverWorkFileIsReplacedAndRemoved) {
  write_file(in_game("rune.ini"), kOriginal);
  write_file(in_game("kvo_rune.ini"), std::string(10000, 'x'));
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
  EXPECT_FALSE(file_exists(in_game("kvo_rune.ini")));
}

// The install copy fails: the patched configuration must not be lost.
TEST_F(BackupInstall, ReadOnlyConfigurationKeepsTheWorkFile) {
  write_file(in_game("rune.ini"), kOriginal);
  make_read_only(in_game("rune.ini"));
  EXPECT_EQ(run(), kNotInstalled);
  EXPECT_EQ(commands(), Names({kBackupCopy, kPreviousCopy, kInstall}));
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvo_rune.ini")), kPatched);
  EXPECT_EQ(read_file(in_game("kvb_rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
}

TEST_F(BackupInstall, ConfigurationStoredInCapitalsIsPatchedInPlace) {
  write_file(in_game("RUNE.INI"), kOriginal);
  EXPECT_EQ(run(), kUpdated);
  EXPECT_EQ(folder_names(game_),
            Names({"RUNE.INI", "kvb_rune.bak", "kvb_rune.ini"}));
  EXPECT_EQ(read_file(in_game("RUNE.INI")), kPatched);
}

TEST_F(BackupInstall, InterpreterThatCannotStartEndsTheRunAtOnce) {
  write_file(in_game("rune.ini"), kOriginal);
  auto result = run_program({KV_INST2_PATH}, game_,
                            {{"COMSPEC", folder_ / "no-such-interpreter"}});
  EXPECT_EQ(testing_support::masked_address(result.output),
            testing_support::report("Illegal function call"));
  EXPECT_EQ(folder_names(game_), Names({"kvb_rune.bak", "rune.ini"}));
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "");
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
}

// Only the upper-case name counts; without it the bundled interpreter runs.
TEST_F(BackupInstall, LowerCaseComspecIsIgnored) {
  write_file(in_game("rune.ini"), kOriginal);
  auto result =
      run_program({KV_INST2_PATH}, game_,
                  {{"comspec", folder_ / "no-such-interpreter"}}, {"COMSPEC"});
  EXPECT_EQ(result.output, kUpdated);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

}  // namespace
