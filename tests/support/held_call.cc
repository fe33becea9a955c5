#include "tests/support/held_call.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/retry.h"
#include "tests/support/files.h"

namespace testing_support {
namespace {

// Long enough for the test to see the hold and act, on a loaded machine.
constexpr const char* kHoldMicroseconds = "2000000";
constexpr auto kPollInterval = std::chrono::milliseconds(1);
// Far longer than strace's look at a call, far shorter than the hold.
constexpr auto kSettleInterval = std::chrono::milliseconds(20);


// The first word of the process's command line.
std::string program_of(pid_t pid) {
  std::ifstream command_line("/proc/" + std::to_string(pid) + "/cmdline");
  std::string first;
  std::getline(command_line, first, '\0');
  return first;
}

// The process that the tracer started, once it runs the program (the
// tracer starts others of its own first, to learn what the kernel offers).
pid_t child_of(pid_t tracer, const std::string& program) {
  std::string list = "/proc/" + std::to_string(tracer) + "/task/" +
                     std::to_string(tracer) + "/children";
  for (int poll = 0; poll < 10000; ++poll) {
    std::ifstream children(list);
    for (pid_t child; children >> child;)
      if (program_of(child) == program) return child;
    std::this_thread::sleep_for(kPollInterval);
  }
  return -1;
}

// The system call that the process is in, with its arguments, as
// /proc/PID/syscall tells them; empty when it is in none.
std::vector<unsigned long> current_call(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::vector<unsigned long> fields;
  std::string word;
  while (file >> word) {
    try {
      fields.push_back(std::stoul(word, nullptr, 0));
    } catch (const std::exception&) {
      return {};  // "running"
    }
  }
  return fields;
}

// The string at that address of the process.
std::string string_at(pid_t pid, unsigned long address) {
  std::ifstream memory("/proc/" + std::to_string(pid) + "/mem",
                       std::ios::binary);
  memory.seekg(static_cast<std::streamoff>(address));
  std::string text;
  std::getline(memory, text, '\0');
  return text;
}

}  // namespace

HeldRun::HeldRun(const HeldCallKind& call,
                 const std::vector<std::string>& arguments,
                 const std::string& folder, std::optional<TestUser> user)
    : call_(call) {
  std::vector<std::string> options = {
      "-o", "/dev/null", "-e",
      std::string("inject=") + call.name +
          (call.on_exit ? ":delay_exit=" : ":delay_enter=") +
          kHoldMicroseconds + ":when=" + std::to_string(call.nth)};
  if (!call.path.empty())
    options.insert(options.end(),
                   {"--quiet=path-resolution", "-P", call.path});
  if (user) options.insert(options.end(), {"-u", name_of(*user)});
  options.insert(options.end(), arguments.begin(), arguments.end());
  TracedCommand traced = under_strace(options);
  std::vector<char*> argv = pointers_to(traced.arguments);
  std::string output = output_folder_ / "output";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> environment = environment_with(traced.set);
  std::vector<char*> envp = pointers_to(environment);
  int error = posix_spawn(&tracer_, argv[0], &actions, nullptr, argv.data(),
                          envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("strace could not be started");
  program_ = child_of(tracer_, arguments.at(0));
}

HeldRun::~HeldRun() {
  if (tracer_ > 0) finish();
}

// strace stops the program for a moment at every call it makes, those of
// the kind before the held one too; so a call is taken for the held one
// only once the program stands in it, arguments and all, a while later.
bool HeldRun::wait_until_held() {
  std::vector<unsigned long> seen;
  for (;;) {
    std::vector<unsigned long> now = current_call(program_);
    if (is_held_call(now) && now == seen) return true;
    seen = now;
    if (waitpid(tracer_, &status_, WNOHANG) != 0) {
      tracer_ = -1;
      return false;
    }
    std::this_thread::sleep_for(kSettleInterval);
  }
}

bool HeldRun::still_held() const {
  return is_held_call(current_call(program_));
}

bool HeldRun::is_held_call(const std::vector<unsigned long>& call) const {
  if (call.empty() || static_cast<long>(call[0]) != call_.number) return false;
  return call_.path.empty() ||
         (call.size() > 2 && string_at(program_, call[2]) == call_.path);
}

ProgramRun HeldRun::finish() {
  if (tracer_ > 0) {
    platform::posix::retry_on_interrupt(
        [&] { return waitpid(tracer_, &status_, 0); });
    tracer_ = -1;
  }
  ProgramRun run;
  run.exit_code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  run.output = read_file(output_folder_ / "output");
  return run;
}

}  // namespace testing_support
