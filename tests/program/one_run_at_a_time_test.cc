// One run at a time in a folder, and only ordinary files: a second run
// waits for the first; a pipe, a device or a folder in place of one of the
// program's files is refused before a byte is read or written; a first
// backup too large for its length to fit is still one that holds bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/folder_held.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using testing_support::folder_names;
using testing_support::FolderHeld;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::read_file;
using testing_support::write_file;
using Names = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr off_t k4GiB = off_t{1} << 32;

const std::string kRefused = testing_support::report("Path/File access error");

bool is_locked(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

off_t size_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_size;
}

struct OddFileCase {
  const char* what;
  std::function<void(const std::string& folder)> set_up;
  Names names;                              // every name in the folder after
  std::map<std::string, std::string> files;  // the ordinary files among them
};

// Each way in which one of the program's files is no ordinary file, in a
// first run (no first backup yet) and in a next run: the run ends with the
// report, and what was there is as it was.
TEST(OrdinaryFiles, WhatIsNoFileIsRefusedAndNothingIsLost) {
  auto pipe_at = [](const std::string& path) { mkfifo(path.c_str(), 0600); };
  auto zeros_at = [](const std::string& path) {
    symlink("/dev/zero", path.c_str());
  };
  auto original_at = [](const std::string& path) { write_file(path, kOriginal); };
  const OddFileCase cases[] = {
      {"rune.ini a pipe, first run",
       [&](const std::string& f) { pipe_at(f + "/rune.ini"); },
       {"kvb_rune.bak", "rune.ini"},
       {{"kvb_rune.bak", ""}}},
      {"rune.ini a pipe, next run",
       [&](const std::string& f) {
         pipe_at(f + "/rune.ini");
         original_at(f + "/kvb_rune.bak");
       },
       {"kvb_rune.bak", "rune.ini"},
       {{"kvb_rune.bak", kOriginal}}},
      {"rune.ini a link to /dev/zero, first run",
       [&](const std::string& f) { zeros_at(f + "/rune.ini"); },
       {"kvb_rune.bak", "rune.ini"},
       {{"kvb_rune.bak", ""}}},
      {"rune.ini a link to /dev/zero, next run",
       [&](const std::string& f) {
         zeros_at(f + "/rune.ini");
         original_at(f + "/kvb_rune.bak");
       },
       {"kvb_rune.bak", "rune.ini"},
       {{"kvb_rune.bak", kOriginal}}},
      // The look for a cut install, before the first backup, refuses it.
      {"kvo_rune.ini a pipe",
       [&](const std::string& f) {
         original_at(f + "/rune.ini");
         pipe_at(f + "/kvo_rune.ini");
       },
       {"kvo_rune.ini", "rune.ini"},
       {{"rune.ini", kOriginal}}},
      {"kvb_rune.bak a pipe",
       [&](const std::string& f) {
         original_at(f + "/rune.ini");
         pipe_at(f + "/kvb_rune.bak");
       },
       {"kvb_rune.bak", "rune.ini"},
       {{"rune.ini", kOriginal}}},
  };
  for (const OddFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScratchFolder folder;
    c.set_up(folder.path());
    EXPECT_EQ(testing_support::kv_inst2_says(folder.path()), kRefused);
    EXPECT_EQ(folder_names(folder.path()), c.names);
    for (const auto& [name, bytes] : c.files)
      EXPECT_EQ(read_file(folder / name), bytes) << name;
  }
}

// A length of 4 GiB does not fit into the 32 bits of a file length; read
// as 0, it would have the first backup filled anew.
TEST(OrdinaryFiles, FirstBackupOf4GiBIsKept) {
  testing_support::ScratchFolder folder;
  write_file(folder / "rune.ini", kOriginal);
  write_file(folder / "kvb_rune.bak", "");
  ASSERT_EQ(truncate((folder / "kvb_rune.bak").c_str(), k4GiB), 0);
  EXPECT_EQ(testing_support::kv_inst2_says(folder.path()),
            testing_support::kUpdated);
  EXPECT_EQ(size_of(folder / "kvb_rune.bak"), k4GiB);
  EXPECT_EQ(read_file(folder / "rune.ini"), kPatched);
  EXPECT_EQ(read_file(folder / "kvb_rune.ini"), kOriginal);
}

// A second run waits, printing nothing while the wait is short, until the
// folder is free; then it runs as it would have alone.
TEST(OneRunAtATime, SecondRunWaitsForTheFolder) {
  testing_support::ScratchFolder folder;
  write_file(folder / "rune.ini", kOriginal);
  auto held = std::make_unique<FolderHeld>(folder.path());
  std::future<std::string> second = std::async(std::launch::async, [&] {
    return testing_support::kv_inst2_says(folder.path());
  });
  EXPECT_EQ(second.wait_for(500ms), std::future_status::timeout);
  EXPECT_EQ(folder_names(folder.path()), (Names{"rune.ini"}));
  held.reset();
  EXPECT_EQ(second.get(), testing_support::kUpdated);
  EXPECT_EQ(read_file(folder / "rune.ini"), kPatched);
  EXPECT_FALSE(is_locked(folder.path()));
}

// A long wait is said, once, in a line of its own before the outcome.
TEST(OneRunAtATime, LongWaitForTheFolderIsSaid) {
  testing_support::ScratchFolder folder, elsewhere;
  write_file(folder / "rune.ini", kOriginal);
  const std::string said = elsewhere / "said";
  auto held = std::make_unique<FolderHeld>(folder.path());
  std::future<testing_support::ProgramRun> second =
      std::async(std::launch::async, [&] {
        return testing_support::run_program(
            {"/bin/sh", "-c", "exec \"$0\" > \"$1\"", KV_INST2_PATH, said},
            folder.path(), {}, {"COMSPEC"});
      });
  while (read_file(said) != testing_support::kWaitingForTheFolder &&
         second.wait_for(10ms) == std::future_status::timeout) {
  }
  EXPECT_EQ(folder_names(folder.path()), (Names{"rune.ini"}));
  held.reset();
  EXPECT_EQ(second.get().exit_code, 0);
  EXPECT_EQ(read_file(said),
            testing_support::kWaitingForTheFolder + testing_support::kUpdated);
  EXPECT_EQ(read_file(folder / "rune.ini"), kPatched);
  EXPECT_FALSE(is_locked(folder.path()));
}

// The folder stays taken while a command runs, but the command does not
// hold it: killed with its run, the run leaves it free at once, although
// the command it started runs on.
TEST(OneRunAtATime, CommandOfAKilledRunDoesNotHoldTheFolder) {
  testing_support::ScratchFolder folder;
  write_file(folder / "rune.ini", kOriginal);
  const std::string interpreter = folder / "slow-interpreter";
  write_file(interpreter,
             "#!/bin/sh\n"
             "flock -n . true; echo $? > locked-while-commanding\n"
             "echo $PPID > run.pid\n"
             "echo $$ > command.pid\n"
             "exec sleep 60 > /dev/null 2>&1\n");
  chmod(interpreter.c_str(), 0755);
  std::future<testing_support::ProgramRun> run =
      std::async(std::launch::async, [&] {
        return testing_support::run_program({KV_INST2_PATH}, folder.path(),
                                            {{"COMSPEC", interpreter}});
      });
  while (read_file(folder / "command.pid") == "<missing>")
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(folder / "locked-while-commanding"), "1\n");
  kill(std::stoi(read_file(folder / "run.pid")), SIGKILL);
  run.wait();
  EXPECT_FALSE(is_locked(folder.path()));
  pid_t command = std::stoi(read_file(folder / "command.pid"));
  EXPECT_EQ(kill(command, 0), 0) << "the command runs on";
  kill(command, SIGKILL);
}

}  // namespace
