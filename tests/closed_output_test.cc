// A program whose standard output is a pipe that nobody reads any more: its
// messages are lost, its work is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::ScratchFolder;
using testing_support::write_file;

extern "C" char** environ;

// Gives the child's exit code, or 128 plus the signal number when a signal ended it: a death by
// SIGPIPE, signal 13, would come back as 141. A pipe or spawn that fails gives -1, which no exit
// code equals.
int run_with_closed_output(const std::string& folder) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // The read end goes before the spawn, so that neither process holds a reader and a write to the
  // pipe fails instead of waiting in its buffer.
  close(ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char program[] = KV_INST2_PATH;
  char* argv[] = {program, nullptr};
  pid_t child;
  int error = posix_spawn(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ClosedOutput, RunStillPatchesAndRemovesTheWorkFile) {
  ScratchFolder folder;
  write_file(folder / "rune.ini", "[Engine.GameEngine]\r\nA=1\r\n\r\n");
  EXPECT_EQ(run_with_closed_output(folder.path()), 0);
  EXPECT_EQ(read_file(folder / "rune.ini"),
            "[Engine.GameEngine]\r\nA=1\r\n"
            "ServerPackages=StoneSpiralEditions\r\n\r\n");
  // The work file's removal comes at the end of the work, so its absence shows that the lost
  // messages did not stop the run halfway.
  EXPECT_FALSE(file_exists(folder / "kvo_rune.ini"));
}

TEST(ClosedOutput, ReportIsLostButTheExitCodeIsZero) {
  ScratchFolder folder;
  EXPECT_EQ(run_with_closed_output(folder.path()), 0);
  EXPECT_EQ(read_file(folder / "kvb_rune.bak"), "");
}

}  // namespace
