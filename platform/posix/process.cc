// Program execution: the command tail becomes the arguments of the program,
// and the memory steps need nothing on POSIX.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_dos.h"

extern char** environ;

namespace platform::posix {
namespace {

constexpr std::string_view kSwitch = "/C ";

// The tail is a count byte, the text and a CR; "/C COMMAND" becomes the
// two arguments "/C" and "COMMAND".
std::vector<std::string> arguments_of(std::string_view path,
                                      std::string_view tail) {
  std::vector<std::string> arguments{std::string(path)};
  std::size_t count = tail.empty() ? 0 : static_cast<unsigned char>(tail[0]);
  std::string_view text = tail.substr(1, count);
  if (text.substr(0, kSwitch.size()) == kSwitch) {
    arguments.emplace_back("/C");
    text.remove_prefix(kSwitch.size());
  }
  if (!text.empty()) arguments.emplace_back(text);
  return arguments;
}

std::uint8_t dos_exec_error(int error) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOMEM:
    case EAGAIN:
      return kDosNotEnoughMemory;
    case E2BIG:
      return kDosBadEnvironment;
    case ENOEXEC:
      return kDosBadFormat;
    default:
      return kDosAccessDenied;
  }
}

DosReply exec_failure(int error) {
  std::uint8_t code = dos_exec_error(error);
  return {0, {code, code}};
}

}  // namespace

std::vector<std::string> PosixDos::environment() {
  std::vector<std::string> strings;
  for (char** entry = environ; *entry; ++entry) strings.emplace_back(*entry);
  return strings;
}

// The bundled interpreter kvcmd, installed beside this program.
std::string PosixDos::default_interpreter() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "kvcmd";
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "kvcmd";
}

DosReply PosixDos::execute(std::string_view path, std::string_view tail) {
  if (path.empty()) return exec_failure(ENOENT);
  std::vector<std::string> arguments = arguments_of(path, tail);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child;
  int error = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(),
                          environ);
  if (error != 0) return exec_failure(error);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return succeeded(0);
}

DosReply PosixDos::take_memory() { return succeeded(0); }
DosReply PosixDos::release_memory() { return succeeded(0); }
DosReply PosixDos::reclaim_memory() { return succeeded(0); }

}  // namespace platform::posix
