#include "kvcmd/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kvcmd/output.h"
#include "platform/dos_names.h"
#include "platform/posix/case_blind_path.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/read_only.h"
#include "platform/posix/retry.h"

namespace kvcmd {
namespace {

using platform::posix::DiskPath;
using platform::posix::find_on_disk;
using platform::posix::is_read_only;
using platform::posix::retry_on_interrupt;

// The message for a name that could not be used: when only the file itself
// is missing, the one the command gives for that.
std::string failure_for(int error, const std::string& path,
                        const std::string& when_file_missing) {
  bool file_missing = platform::posix::dos_failure(error, path).error ==
                      platform::kDosFileNotFound;
  return file_missing ? when_file_missing : std::string(reason(error));
}

// The message for a name that the lookup could not resolve.
std::string lookup_failure(const DiskPath& where, const std::string& typed) {
  if (where.ambiguous)
    return std::string(kAccessDenied) + " - " + typed +
           " matches more than one file";
  return std::string(reason(where.error));
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// A new file gets the source's permission bits under the umask, as cp
// gives them.
mode_t new_file_mode(const struct stat& source) {
  mode_t mask = umask(0);
  umask(mask);
  return source.st_mode & 0777 & ~mask;
}

// The rename into the folder is on disk once the folder is.
int sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

// 0, or the errno of the failure.
int copy_bytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got =
        retry_on_interrupt([&] { return read(from, buffer, sizeof buffer); });
    if (got == 0) return 0;
    if (got < 0) return errno;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = retry_on_interrupt(
          [&] { return write(to, buffer + done, got - done); });
      if (put < 0) return errno;
      done += put;
    }
  }
}

// What a copy writes: the file, its permission bits, and when it replaces
// one, that file's owner and group.
struct Target {
  std::string path;
  mode_t mode;
  const struct stat* replaced;  // null for a new file
};

// Writes the bytes of source to a new file in the target's folder and
// renames it over the target, so that the target is never seen half
// written, and the rename is on disk before the copy counts as done. A
// replaced file keeps its owner and group where this user may give them.
// 0, or the errno of the failure; then the target is as it was and the new
// file is gone.
int replace_with_copy(int source, const Target& target) {
  std::string folder = folder_of(target.path);
  std::string temporary = folder + "/.kvcmd-XXXXXX";
  int file = mkstemp(temporary.data());
  if (file < 0) return errno;
  int error = copy_bytes(source, file);
  if (!error && target.replaced)
    (void)fchown(file, target.replaced->st_uid, target.replaced->st_gid);
  if (!error && fchmod(file, target.mode) != 0) error = errno;
  if (!error && fsync(file) != 0) error = errno;
  if (close(file) != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), target.path.c_str()) != 0)
    error = errno;
  if (error) {
    unlink(temporary.c_str());
    return error;
  }
  return sync_folder(folder);
}

// The file that a copy writes: the target, or within a target folder the
// file of the source's name.
DiskPath copy_target(const std::string& typed, const std::string& source) {
  DiskPath where = find_on_disk(typed);
  struct stat info;
  if (!where.error && stat(where.path.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode))
    return find_on_disk(where.path + "/" + name_of(source));
  return where;
}

// A copy onto a link writes the file that the link points to, and the link
// stays; but only a file of the link's own owner, so that nobody can send
// another user's copy into a file of theirs. Empty, or the message.
std::string follow_link(std::string& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};  // a link to nothing is replaced itself
  std::string file = resolved;
  free(resolved);
  struct stat pointed;
  if (stat(file.c_str(), &pointed) != 0 || pointed.st_uid != link.st_uid)
    return std::string(kAccessDenied);
  path = file;
  return {};
}

// Empty, or the message of the failure.
std::string copy_open_file(int source, const std::string& source_path,
                           const std::string& typed_target) {
  struct stat source_info;
  if (fstat(source, &source_info) != 0) return std::string(reason(errno));
  DiskPath where = copy_target(typed_target, source_path);
  if (where.error) return lookup_failure(where, typed_target);
  std::string path = where.path;
  if (std::string refused = follow_link(path); !refused.empty()) return refused;
  struct stat target_info;
  bool replacing = stat(path.c_str(), &target_info) == 0;
  if (replacing && target_info.st_dev == source_info.st_dev &&
      target_info.st_ino == source_info.st_ino)
    return "File cannot be copied onto itself";
  if (replacing && is_read_only(target_info)) return std::string(kAccessDenied);
  // A replaced file keeps its permission bits, as cp keeps them.
  Target target{path,
                replacing ? target_info.st_mode & 07777
                          : new_file_mode(source_info),
                replacing ? &target_info : nullptr};
  if (int error = replace_with_copy(source, target))
    return std::string(reason(error));
  return {};
}

void say_files_copied(int count) {
  say("        " + std::to_string(count) + " file(s) copied.");
}

bool copy_failed(const std::string& message) {
  say(message);
  say_files_copied(0);
  return false;
}

}  // namespace

bool copy_command(std::span<const std::string> arguments) {
  if (arguments.size() != 2) {
    say(kSyntaxError);
    return false;
  }
  const std::string& typed_source = arguments[0];
  DiskPath source_path = find_on_disk(typed_source);
  if (source_path.error)
    return copy_failed(lookup_failure(source_path, typed_source));
  int source = open(source_path.path.c_str(), O_RDONLY);
  if (source < 0)
    return copy_failed(failure_for(errno, source_path.path,
                                   "File not found - " + typed_source));
  std::string failure =
      copy_open_file(source, source_path.path, arguments[1]);
  close(source);
  if (!failure.empty()) return copy_failed(failure);
  say_files_copied(1);
  return true;
}

bool delete_command(std::span<const std::string> arguments) {
  if (arguments.size() != 1) {
    say(kSyntaxError);
    return false;
  }
  const std::string& typed = arguments[0];
  DiskPath where = find_on_disk(typed);
  const std::string& path = where.path;
  struct stat info;
  std::string failure;
  if (where.error)
    failure = lookup_failure(where, typed);
  else if (lstat(path.c_str(), &info) != 0)
    failure = failure_for(errno, path, "Could Not Find " + typed);
  else if (is_read_only(info))
    failure = kAccessDenied;
  else if (unlink(path.c_str()) != 0)
    failure = reason(errno);
  if (failure.empty()) return true;
  say(failure);
  return false;
}

bool redirect_output(const Redirection& redirection) {
  const std::string& name = redirection.target;
  bool is_nul = platform::same_but_case(name, "nul") ||
                platform::same_but_case(name, "nul:");
  DiskPath where = is_nul ? DiskPath{"/dev/null"} : find_on_disk(name);
  if (where.error) {
    say(lookup_failure(where, name));
    return false;
  }
  const std::string& path = where.path;
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && is_read_only(info)) {
    say(kAccessDenied);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | (redirection.append ? O_APPEND : O_TRUNC);
  int file = open(path.c_str(), flags, 0666);
  if (file < 0) {
    say(reason(errno));
    return false;
  }
  dup2(file, STDOUT_FILENO);
  close(file);
  return true;
}

}  // namespace kvcmd
