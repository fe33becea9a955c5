#include "platform/posix/trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/retry.h"

namespace platform::posix {
namespace {

constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Why only root and the runner may not be the ones who can change what
// stands there; empty when they are.
std::string distrust_of(const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != geteuid())
    return "belongs to another user";
  bool root_sticky_folder =
      S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & S_ISVTX);
  if (root_sticky_folder) return {};
  if (info.st_mode & S_IWOTH) return "may be written by anyone";
  if (info.st_mode & S_IWGRP) return "may be written by its group";
  return {};
}

// The entry at the end of the walk so far, opened from its folder without
// following a link, and why it may not be trusted; empty when it may.
std::string step(int folder, const std::string& name, bool is_folder,
                 int& fd) {
  fd = retry_on_interrupt([&] {
    return openat(folder, name.c_str(),
                  kLookFlags | (is_folder ? O_DIRECTORY : 0));
  });
  if (fd < 0) return errno == ENOENT ? "is missing" : "cannot be opened";
  struct stat info;
  if (fstat(fd, &info) != 0) return "cannot be opened";
  if (!is_folder && !S_ISREG(info.st_mode)) return "is not a file";
  return distrust_of(info);
}

}  // namespace

bool may_read_through(std::optional<uid_t> link_owner, uid_t file_owner) {
  return !link_owner || *link_owner == file_owner;
}

bool may_write_through(std::optional<uid_t> link_owner, uid_t file_owner,
                       uid_t source_owner) {
  return !link_owner ||
         (*link_owner == file_owner && file_owner == source_owner);
}

// The path is taken a name at a time, each opened from the descriptor of
// the folder before it, so that what was checked is what is opened next.
TrustedFile open_trusted(const std::string& path) {
  int fd = -1;
  std::string why = step(AT_FDCWD, "/", true, fd);
  std::string walked = "/";
  for (std::size_t start = 1; why.empty() && start < path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    walked = (walked == "/" ? "" : walked) + "/" + name;
    int folder = fd;
    why = step(folder, name, end < path.size(), fd);
    ::close(folder);
  }
  if (why.empty() && walked == "/") why = "is not a file";
  if (why.empty()) return {fd, {}};
  if (fd >= 0) ::close(fd);
  return {-1, walked + " " + why};
}

}  // namespace platform::posix
