/*
 * Starts other programs as child processes and collects what they print and how they end.
 * run_program does the whole round: spawn, read the pipe to its end, wait. The strace and unshare
 * helpers only put words in front of the command and pass it there. BackgroundProgram forks by
 * itself instead, because its child has to stay alive or stopped while the caller acts.
 */
#include "tests/support/program_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/posix/retry.h"
#include "tests/support/outcome_messages.h"

extern char** environ;

namespace testing_support {
namespace {

using platform::posix::retry_on_interrupt;

std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  // Ends at 0, once no process holds the write end any more, or at a read error.
  while ((got = retry_on_interrupt(
              [&] { return read(fd, buffer, sizeof buffer); })) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// Whether a line came from the descriptor before its end.
bool read_line_from(int fd) {
  char byte;
  while (retry_on_interrupt([&] { return read(fd, &byte, 1); }) == 1)
    if (byte == '\n') return true;
  return false;
}

}  // namespace

// A name in both set and unset ends up set, because the inherited entry is dropped and the new one
// is added afterwards.
std::vector<std::string> environment_with(
    const std::map<std::string, std::string>& set,
    const std::vector<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (set.count(name) ||
        std::find(unset.begin(), unset.end(), name) != unset.end())
      continue;
    environment.push_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  return environment;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them and stay
// unchanged. The null at the end is what exec needs to find the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

ProgramRun run_program(const std::vector<std::string>& arguments,
                       const std::string& folder,
                       const std::map<std::string, std::string>& set,
                       const std::vector<std::string>& unset, Output output) {
  std::vector<std::string> args = arguments;
  std::vector<std::string> environment = environment_with(set, unset);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(environment);

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  // With the read end gone before the program starts, its very first write already meets a broken
  // pipe.
  if (output == Output::kClosedPipe) close(pipe_ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  // The actions run in the child in the order added. For kStandardErrorPassedOn none is added
  // here, so the child keeps this process's standard error.
  if (output == Output::kStandardOutputOnly)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else if (output != Output::kStandardErrorPassedOn)
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  if (output != Output::kClosedPipe)
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  // Done before the program is executed, so a relative program path counts from folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child;
  int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(),
                          envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Without this, read_all would wait forever: the pipe does not end while this process holds a
  // write end.
  close(pipe_ends[1]);
  ProgramRun run;
  if (output != Output::kClosedPipe) {
    // Read before the wait: a program that prints more than the pipe holds would block, and
    // waiting for it first would never return.
    if (error == 0) run.output = read_all(pipe_ends[0]);
    close(pipe_ends[0]);
  }
  if (error != 0) return run;
  int status = 0;
  retry_on_interrupt([&] { return waitpid(child, &status, 0); });
  // A program ended by a signal has no exit status and is shown as -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string kv_inst2_says(const std::string& folder,
                          const std::map<std::string, std::string>& set) {
  // COMSPEC is taken out of the inherited environment, yet a value for it in set still gets
  // through.
  ProgramRun run = run_program({KV_INST2_PATH}, folder, set, {"COMSPEC"},
                               Output::kStandardOutputOnly);
  EXPECT_EQ(run.exit_code, 0);
  return masked_address(run.output);
}

TracedCommand under_strace(
    const std::vector<std::string>& options_and_program) {
  TracedCommand traced{{"/usr/bin/strace"}, {}};
  // Only builds the command; the caller must also pass on the variables in set when it starts it.
  traced.arguments.insert(traced.arguments.end(), options_and_program.begin(),
                          options_and_program.end());
  // LeakSanitizer takes the tracer for a debugger and gives up.
  traced.set = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  return traced;
}

ProgramRun run_under_strace(const std::string& injection,
                            const std::vector<std::string>& arguments,
                            const std::string& folder,
                            const std::vector<std::string>& unset) {
  // With -f the injection reaches the processes that the program starts as well.
  std::vector<std::string> options = {"-f", "-o", "/dev/null", "-e",
                                      "inject=" + injection};
  options.insert(options.end(), arguments.begin(), arguments.end());
  TracedCommand traced = under_strace(options);
  return run_program(traced.arguments, folder, traced.set, unset,
                     Output::kStandardOutputOnly);
}

ProgramRun run_without_devices(const std::vector<std::string>& arguments,
                               const std::string& folder,
                               const std::vector<std::string>& unset) {
  // The tmpfs hides /dev only within the new mount namespace. The last "sh" becomes $0, so "$@" is
  // exactly the given arguments, and exec makes the exit code the program's own.
  std::vector<std::string> words = {
      "/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
      "mount -t tmpfs -o size=4k,mode=0755 empty /dev && exec \"$@\"", "sh"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_program(words, folder, {}, unset, Output::kStandardOutputOnly);
}

bool devices_can_be_hidden() {
  // Tried out rather than deduced: the code is 0 only if the mount worked and /dev/null is gone.
  return run_without_devices({"/bin/sh", "-c", "! test -e /dev/null"}, "/")
             .exit_code == 0;
}

// Only what is safe between fork and exec happens in the child.
BackgroundProgram::BackgroundProgram(const std::vector<std::string>& arguments,
                                     const std::string& folder, Start start) {
  // Built before the fork, since allocating memory in the child could hang if another thread held
  // the allocator's lock.
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = pointers_to(args);
  int input[2];
  int output[2];
  // The flag closes these ends at exec, while the copies that dup2 makes on 0 and 1 stay open.
  // Otherwise the program would hold a write end of its own input and never see it end.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  process_ = fork();
  if (process_ < 0) throw std::runtime_error("fork failed");
  if (process_ == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    // A traced process stops with a signal at its successful exec, before the program's first
    // instruction.
    if (start == Start::kStopped) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
    // Reached only if chdir or execv failed; _exit skips the exit handlers and buffers copied from
    // the parent.
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  input_ = input[1];
  if (start == Start::kStopped) {
    int status = 0;
    retry_on_interrupt([&] { return waitpid(process_, &status, 0); });
    // False if the child exited with 127 instead of stopping at its exec.
    started_ = WIFSTOPPED(status);
  } else {
    // The program's first full line is the sign that it is up; output that ends before a newline
    // counts as not started.
    started_ = read_line_from(output[0]);
  }
  close(output[0]);
}

BackgroundProgram::~BackgroundProgram() {
  if (process_ > 0) {
    // SIGKILL also ends a program that is still stopped, and the wait then reaps it.
    kill(process_, SIGKILL);
    retry_on_interrupt([&] { return waitpid(process_, nullptr, 0); });
  }
  if (input_ >= 0) close(input_);
}

void BackgroundProgram::end() {
  // Must come before the wait: the program sees the end of its input and can finish. The -1 values
  // keep the destructor from closing or killing again.
  close(input_);
  input_ = -1;
  retry_on_interrupt([&] { return waitpid(process_, nullptr, 0); });
  process_ = -1;
}

}  // namespace testing_support
