// What must never happen to a configuration, shown on the real program with
// its real interpreter: lost through a second spelling, guessed at when a
// folder cannot be listed, exposed by looser permission bits, taken from
// its owner, cut loose from its link, or patched after a failed first
// backup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_names;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::read_file;
using testing_support::report;
using testing_support::write_file;
using Names = std::vector<std::string>;

class DataSafety : public ::testing::Test {
 protected:
  void SetUp() override { saved_umask_ = umask(022); }
  void TearDown() override { umask(saved_umask_); }

  std::string in_game(const std::string& name) const { return folder_ / name; }

  // The output of one run of the program.
  std::string run(const std::map<std::string, std::string>& set = {}) {
    return testing_support::kv_inst2_says(folder_.path(), set);
  }

  // The same with the system calls that the injection names failed, among
  // those that the options of strace pick.
  std::string run_under_strace(const std::string& injection,
                               std::vector<std::string> strace_options = {}) {
    strace_options.push_back(KV_INST2_PATH);
    return output_of(testing_support::run_under_strace(
        injection, strace_options, folder_.path(), {"COMSPEC"}));
  }

  // Where the report places the failure is the business of other tests.
  static std::string output_of(const testing_support::ProgramRun& run) {
    EXPECT_EQ(run.exit_code, 0);
    return testing_support::masked_address(run.output);
  }

  mode_t mode_of(const std::string& name) const {
    struct stat info {};
    stat(in_game(name).c_str(), &info);
    return info.st_mode & 07777;
  }

  void chmod_in_game(const std::string& name, mode_t mode) {
    ASSERT_EQ(chmod(in_game(name).c_str(), mode), 0);
  }

  testing_support::ScratchFolder folder_;
  mode_t saved_umask_ = 0;
};

TEST_F(DataSafety, TwoSpellingsOfTheConfigurationAreBothKept) {
  write_file(in_game("rune.ini"), kOriginal);
  write_file(in_game("Rune.ini"), "[Engine.GameEngine]\r\nOther=1\r\n\r\n");
  EXPECT_EQ(run(), report("Path/File access error"));
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("Rune.ini")), "[Engine.GameEngine]\r\nOther=1\r\n\r\n");
  EXPECT_EQ(folder_names(folder_.path()), (Names{"Rune.ini", "rune.ini"}));
}

// No file of the run is more readable than the configuration.
TEST_F(DataSafety, PrivateConfigurationStaysPrivate) {
  write_file(in_game("rune.ini"), kOriginal);
  chmod_in_game("rune.ini", 0600);
  EXPECT_EQ(run(), testing_support::kUpdated);
  EXPECT_EQ(mode_of("rune.ini"), 0600u);
  EXPECT_EQ(mode_of("kvb_rune.bak"), 0600u);
  EXPECT_EQ(mode_of("kvb_rune.ini"), 0600u);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

// A left-over work file is written, for its owner alone but for the
// configuration's group, only when no more may use it than may use the
// configuration: a reader who opened it while it was open to them would
// read on whatever came in, whatever its mode became. Once whole, it gets
// the configuration's bits for the install, and keeps them when the
// install fails (here on the read-only configuration).
TEST_F(DataSafety, LeftoverWorkFileIsWrittenOnlyWhenNoMoreOpen) {
  struct Case {
    const char* what;
    mode_t configuration;
    mode_t leftover;
    std::string output;
    std::string bytes;  // of kvo_rune.ini after the run
    mode_t mode;        // of kvo_rune.ini after the run
  } cases[] = {
      {"no more open", 0404, 0604, testing_support::kNotInstalled, kPatched,
       0604},
      {"more open", 0600, 0644, report("Path/File access error"),
       "left over", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(in_game("rune.ini"), kOriginal);
    chmod_in_game("rune.ini", c.configuration);
    write_file(in_game("kvo_rune.ini"), "left over");
    chmod_in_game("kvo_rune.ini", c.leftover);
    EXPECT_EQ(run(), c.output);
    EXPECT_EQ(read_file(in_game("kvo_rune.ini")), c.bytes);
    EXPECT_EQ(mode_of("kvo_rune.ini"), c.mode);
    EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
    for (const std::string& name : folder_names(folder_.path()))
      fs::remove(in_game(name));
  }
}

TEST_F(DataSafety, RootRunLeavesTheConfigurationToItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  constexpr uid_t kGameUser = 4321;
  write_file(in_game("rune.ini"), kOriginal);
  ASSERT_EQ(chown(in_game("rune.ini").c_str(), kGameUser, kGameUser), 0);
  ASSERT_EQ(chown(folder_.path().c_str(), kGameUser, kGameUser), 0);
  EXPECT_EQ(run(), testing_support::kUpdated);
  struct stat info {};
  ASSERT_EQ(stat(in_game("rune.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kGameUser);
  EXPECT_EQ(info.st_gid, kGameUser);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

TEST_F(DataSafety, LinkedConfigurationIsPatchedWhereItLives) {
  fs::create_directory(in_game("server"));
  write_file(in_game("server/rune.ini"), kOriginal);
  ASSERT_EQ(symlink("server/rune.ini", in_game("rune.ini").c_str()), 0);
  EXPECT_EQ(run(), testing_support::kUpdated);
  EXPECT_TRUE(fs::is_symlink(in_game("rune.ini")));
  EXPECT_EQ(read_file(in_game("server/rune.ini")), kPatched);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
}

// The first backup's copy leaves a torn file: nothing is patched, and the
// backup is empty again for the next run, which makes it whole.
TEST_F(DataSafety, FailedFirstBackupChangesNothing) {
  write_file(in_game("rune.ini"), kOriginal);
  const std::string interpreter = in_game("tearing-interpreter");
  write_file(interpreter,
             "#!/bin/sh\n"
             "case \"$2\" in\n"
             "  'copy rune.ini kvb_rune.bak > nul') head -c 9 rune.ini > kvb_rune.bak ;;\n"
             "  *) exec " KVCMD_PATH " \"$@\" ;;\n"
             "esac\n");
  chmod(interpreter.c_str(), 0755);
  EXPECT_EQ(run({{"COMSPEC", interpreter}}), testing_support::kBackupNotMade);
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), "");
  EXPECT_EQ(folder_names(folder_.path()),
            (Names{"kvb_rune.bak", "rune.ini", "tearing-interpreter"}));
  EXPECT_EQ(run(), testing_support::kUpdated);
  EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
  EXPECT_EQ(read_file(in_game("rune.ini")), kPatched);
}

// A folder that cannot be listed, or that is gone by the time it is opened
// to be listed, is no reason to guess at a spelling, nor, in a next run, to
// take the first backup for missing and fill it again.
TEST_F(DataSafety, FolderThatCannotBeListedEndsTheRun) {
  struct Case {
    std::string injection;
    std::vector<std::string> strace_options;
    std::string output;
  } cases[] = {
      {"getdents64:error=EACCES", {}, report("Path/File access error")},
      // The first opening of "." is the folder's, to lock it; the second
      // the listing that looks for the programs that run from it, the
      // third the first listing that looks for the configuration.
      {"openat:error=ENOENT:when=1", {"-P", "."}, report("Path not found")},
      {"openat:error=ENOENT:when=3", {"-P", "."}, report("Path not found")},
  };
  for (const Case& c : cases) {
    for (bool next_run : {false, true}) {
      SCOPED_TRACE(c.injection + (next_run ? ", next run" : ", first run"));
      const std::string configuration = next_run ? kPatched : kOriginal;
      write_file(in_game("rune.ini"), configuration);
      if (next_run) write_file(in_game("kvb_rune.bak"), kOriginal);
      EXPECT_EQ(run_under_strace(c.injection, c.strace_options), c.output);
      const Names untouched = next_run ? Names{"kvb_rune.bak", "rune.ini"}
                                       : Names{"rune.ini"};
      EXPECT_EQ(folder_names(folder_.path()), untouched);
      EXPECT_EQ(read_file(in_game("rune.ini")), configuration);
      if (next_run) {
        EXPECT_EQ(read_file(in_game("kvb_rune.bak")), kOriginal);
        std::filesystem::remove(in_game("kvb_rune.bak"));
      }
    }
  }
}

// Where the program cannot tell its own folder, it starts no interpreter
// that the name kvcmd might lead to, and ends before it touches a file.
TEST_F(DataSafety, ProgramThatCannotFindItselfStartsNoInterpreter) {
  write_file(in_game("rune.ini"), kOriginal);
  EXPECT_EQ(run_under_strace("readlink,readlinkat:error=EACCES"),
            "ERROR: kvcmd is not found: /proc/self/exe cannot be read.\r\n" +
                report("Illegal function call"));
  EXPECT_EQ(folder_names(folder_.path()), (Names{"rune.ini"}));
  EXPECT_EQ(read_file(in_game("rune.ini")), kOriginal);
}

}  // namespace
