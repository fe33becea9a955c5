// Program execution: the interpreter gets "/C" and the command line as its
// two arguments, and the memory steps need nothing on POSIX.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/posix/case_blind_path.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"
#include "platform/posix/trust.h"

extern char** environ;

namespace platform::posix {
namespace {

std::vector<std::string> arguments_of(std::string_view interpreter,
                                      std::string_view command_line) {
  std::vector<std::string> arguments{std::string(interpreter)};
  if (!command_line.empty()) {
    arguments.emplace_back("/C");
    arguments.emplace_back(command_line);
  }
  return arguments;
}

// A process that cannot be made for lack of resources is, to DOS, a lack
// of memory.
DosReply start_failure(int error, std::string_view interpreter) {
  return failed(error == EAGAIN ? ENOMEM : error, std::string(interpreter));
}

// Spawn actions that start the child in the folder, when one is given.
class StartFolder {
 public:
  explicit StartFolder(const std::string& folder) {
    posix_spawn_file_actions_init(&actions_);
    if (!folder.empty())
      posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }
  ~StartFolder() { posix_spawn_file_actions_destroy(&actions_); }
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// With SIGCHLD ignored, as a parent may hand it down, the system reaps the
// child by itself and a wait only tells that it is gone; so it is put back.
void keep_children_to_wait_for() {
  struct sigaction action;
  if (sigaction(SIGCHLD, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
    signal(SIGCHLD, SIG_DFL);
}

// Returns once the child has ended. A wait that fails while the child may
// still run does not let the program go on beside it: the child is stopped
// and waited for again, and the command counts as failed (error).
int wait_for(pid_t child) {
  int status;
  if (retry_on_interrupt([&] { return waitpid(child, &status, 0); }) == child)
    return 0;
  int error = errno;
  if (kill(child, 0) != 0 && errno == ESRCH) return 0;  // reaped already
  kill(child, SIGKILL);
  retry_on_interrupt([&] { return waitpid(child, &status, 0); });
  return error;
}

}  // namespace

std::vector<std::string> PosixDos::environment() {
  std::vector<std::string> strings;
  for (char** entry = environ; *entry; ++entry) strings.emplace_back(*entry);
  return strings;
}

// The bundled interpreter kvcmd, installed beside this program and
// trusted as ssh trusts its files: whoever could write it, or any folder
// above it, could have the program run their own code with its rights (as
// with a copy of the program in a game folder that others write). The
// answer is found once. When the program cannot tell where it is, there is
// none: a kvcmd found wherever the name leads would be a guess.
Interpreter PosixDos::default_interpreter() {
  if (kvcmd_) return *kvcmd_;
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    kvcmd_ = {{}, "kvcmd is not found: /proc/self/exe cannot be read."};
    return *kvcmd_;
  }
  std::string folder =
      folder_of(std::string(self, static_cast<std::size_t>(length)));
  std::string path = (folder == "/" ? "" : folder) + "/kvcmd";
  TrustedFile kvcmd = open_trusted(path);
  if (kvcmd.fd >= 0) ::close(kvcmd.fd);
  kvcmd_ = kvcmd.fd >= 0
               ? Interpreter{path, {}}
               : Interpreter{{}, "kvcmd is not trusted: " + kvcmd.refusal + "."};
  return *kvcmd_;
}

// kvcmd is checked again for each command and started from the very file
// checked: through /proc/self/fd, which the program needed to find it, the
// kernel takes the open file itself, as fexecve does. What the walk
// refuses now cannot be started (error 5).
DosReply PosixDos::run_interpreter(std::string_view interpreter,
                                   std::string_view command_line) {
  if (interpreter.empty()) return start_failure(ENOENT, interpreter);
  std::vector<std::string> arguments = arguments_of(interpreter, command_line);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  TrustedFile kvcmd;
  std::string file(interpreter);
  if (kvcmd_ && interpreter == kvcmd_->path) {
    kvcmd = open_trusted(kvcmd_->path);
    if (kvcmd.fd < 0) return start_failure(EACCES, interpreter);
    file = "/proc/self/fd/" + std::to_string(kvcmd.fd);
  }
  StartFolder start(folder_);
  keep_children_to_wait_for();
  pid_t child;
  int error = posix_spawn(&child, file.c_str(), start.actions(), nullptr,
                          argv.data(), environ);
  if (kvcmd.fd >= 0) ::close(kvcmd.fd);
  if (error != 0) return start_failure(error, interpreter);
  if (int wait_error = wait_for(child)) return failed(wait_error);
  return succeeded(0);
}

DosReply PosixDos::take_memory() { return succeeded(0); }
DosReply PosixDos::release_memory() { return succeeded(0); }
DosReply PosixDos::reclaim_memory() { return succeeded(0); }

}  // namespace platform::posix
