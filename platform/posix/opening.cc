// Opening files, in a folder that others may write too. A name of the
// folder itself, as the program's own files are, is found and opened
// through the folder's descriptor, the one that the lock holds. Only a file
// on disk opens: a folder, a device or a pipe is refused, and opening one
// neither waits for a pipe's other end nor makes a terminal the program's
// own. A link is never written through; it is read through, one step and
// no further, only to a file of the link's own owner, so that nobody can
// have the program read a file that they may not. A file written in place
// must have one link, be already the user's for whom the run works and be
// no more open than the configuration, so that no planted file or second
// name of another file is written and no owner is handed over; only a file
// that the run makes is given away. The configuration is the file that the
// run looked at: nothing swapped in under its name is opened. A file that
// the program opens is never handed to a command it runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "platform/dos_names.h"
#include "platform/posix/access_rule.h"
#include "platform/posix/case_blind_path.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/no_acl.h"
#include "platform/posix/no_links.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/read_only.h"
#include "platform/posix/retry.h"
#include "platform/posix/trust.h"

namespace platform::posix {
namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A file that the program writes may hold the configuration's passwords,
// so it is for its owner alone: one it creates is made so (under the
// umask), and one it opens for writing only is made so too. Only the
// configuration's own group keeps what rune.ini gives it.
constexpr mode_t kOwnerOnly = 0600;

int access_flags(Access access) {
  switch (access) {
    case Access::kRead:
      return O_RDONLY;
    case Access::kWrite:
      return O_WRONLY;
    case Access::kReadWrite:
      break;
  }
  return O_RDWR;
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && !has_drive(name) &&
         std::none_of(name.begin(), name.end(), is_separator);
}

// -1 with errno EACCES; the descriptor is closed.
int refuse(int fd) {
  ::close(fd);
  errno = EACCES;
  return -1;
}

// The file that the link at the name points to, reached from the link's
// folder through no further link; owner: the link's, once the link is read.
// The link's owner and its text are read through one descriptor of the
// link, so they belong together. -1 with errno.
int open_link_target(int folder, const std::string& name,
                     std::optional<uid_t>& owner) {
  int link = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return -1;
  struct stat link_info;
  char text[PATH_MAX];
  ssize_t length = fstat(link, &link_info) == 0
                       ? readlinkat(link, "", text, sizeof text - 1)
                       : -1;
  ::close(link);
  if (length < 0) return -1;
  text[length] = '\0';
  owner = link_info.st_uid;
  return retry_on_interrupt(
      [&] { return open_without_links(folder, text, O_RDONLY | kOpenFlags); });
}

// A file on disk, opened for reading, with its status. A link is followed
// only when the rule lets it, judged on the opened file itself. -1 with
// errno.
int open_to_read(int folder, const std::string& name, struct stat& info) {
  int fd = retry_on_interrupt([&] {
    return openat(folder, name.c_str(), O_RDONLY | kOpenFlags | O_NOFOLLOW);
  });
  std::optional<uid_t> link_owner;
  if (fd < 0 && errno == ELOOP) fd = open_link_target(folder, name, link_owner);
  if (fd < 0) return -1;
  bool allowed = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                 may_read_through(link_owner, info.st_uid);
  return allowed ? fd : refuse(fd);
}

// Whether everyone whom the file's group and others bits let in is let in
// as far by the configuration's. Where no configuration stands, only the
// owner may use the file.
bool no_more_open_than(const struct stat& file,
                       const struct stat* configuration) {
  mode_t bits = file.st_mode & 077;
  if (!configuration) return bits == 0;
  return within_reach_of(bits, file.st_gid, *configuration) == bits;
}

DosReply reply_for(int fd, const std::string& path) {
  return fd < 0 ? failed(errno, path) : succeeded(fd);
}

}  // namespace

// Where a name stands: a folder's descriptor and a name in it.
struct PosixDos::Located {
  int folder = -1;
  bool owns_folder = false;
  std::string name;
  std::string path;  // tells a missing file from a missing folder
  int error = 0;     // errno of the lookup

  Located() = default;
  Located(const Located&) = delete;
  Located& operator=(const Located&) = delete;
  ~Located() {
    if (owns_folder) ::close(folder);
  }
};

void PosixDos::locate(std::string_view name, Located& where) {
  if (is_plain_name(name)) {
    if ((where.error = open_folder()) != 0) return;
    DiskPath match = find_in_folder(folder_fd_, name);
    where.folder = folder_fd_;
    where.name = match.path;
    where.path = match.path;
    where.error = match.error;
    return;
  }
  DiskPath match = find_on_disk(name, folder_);
  if ((where.error = match.error) != 0) return;
  where.path = match.path;
  where.name = name_of(match.path);
  where.folder = retry_on_interrupt([&] {
    return ::open(folder_of(match.path).c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  where.owns_folder = where.folder >= 0;
  // A folder on the way that is missing leaves the path not found.
  if (where.folder < 0) where.error = errno == ENOENT ? ENOTDIR : errno;
}

// An existing file opened for writing, or for reading and writing, with
// the checks that make it safe to write in place. -1 with errno.
int PosixDos::open_to_write(const Located& where, int flags,
                            struct stat& info) {
  int fd = retry_on_interrupt([&] {
    return openat(where.folder, where.name.c_str(),
                  flags | kOpenFlags | O_NOFOLLOW);
  });
  // A link, or a pipe that nobody reads, is refused.
  if (fd < 0 && (errno == ELOOP || errno == ENXIO)) errno = EACCES;
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0) {
    // The file is there, whatever the failure says: a file taken for
    // missing would be made anew, empty.
    int error = errno == ENOENT ? EACCES : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (posix::is_read_only(info) || !passes_own_file_rules(info))
    return refuse(fd);
  if ((flags & O_ACCMODE) == O_WRONLY) keep_private(fd, info);
  return fd;
}

// The owner's bits, and the group's that the configuration's group has on
// it, when the file is of that group: a group that may read and write
// rune.ini may do so with what the run makes of it.
void PosixDos::keep_private(int fd, const struct stat& info) const {
  mode_t mode = info.st_mode & 0700;
  if (configuration_ && info.st_gid == configuration_->st_gid)
    mode |= configuration_->st_mode & 0060;
  if ((info.st_mode & 07777) != mode) fchmod(fd, mode);
}

// A file on disk with one name, which may be written in place.
bool PosixDos::passes_own_file_rules(const struct stat& info) const {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 &&
         may_write_in_place(info);
}

// A file is written in place only when it is already the user's for whom
// the run works (the runner's, or in a run as root the configuration's
// owner's) and, once the configuration is named, nobody may use it who may
// not use the configuration: an owner is never handed over, and a mode
// narrowed under a reader who opened the file before would not keep the
// bytes from them.
bool PosixDos::may_write_in_place(const struct stat& info) const {
  uid_t owner = new_files_owner_ ? new_files_owner_->st_uid : geteuid();
  return info.st_uid == owner &&
         (!configuration_name_ ||
          no_more_open_than(info, configuration_ ? &*configuration_ : nullptr));
}

// In a run as root, a file that the program has just made is given to the
// user whose files it makes before a byte goes in.
bool PosixDos::give_to_owner(int fd, struct stat& info) const {
  if (!new_files_owner_) return true;
  const struct stat& owner = *new_files_owner_;
  if (info.st_uid == owner.st_uid && info.st_gid == owner.st_gid) return true;
  if (fchown(fd, owner.st_uid, owner.st_gid) != 0) return false;
  info.st_uid = owner.st_uid;
  info.st_gid = owner.st_gid;
  return true;
}

DosReply PosixDos::open_file(std::string_view name, Access access) {
  Located where;
  locate(name, where);
  if (where.error) return failed(where.error);
  int flags = access_flags(access);
  struct stat info;
  int fd = flags == O_RDONLY ? open_to_read(where.folder, where.name, info)
                             : open_to_write(where, flags, info);
  if (names_configuration(name)) fd = as_configuration(fd, info);
  return reply_for(fd, where.path);
}

bool PosixDos::names_configuration(std::string_view name) const {
  return configuration_name_ && same_but_case(name, *configuration_name_);
}

// What an open of the configuration's name found, held against what the
// run looked at: until the configuration is replaced on purpose, the same
// file, or nothing where nothing stood, so that nobody can swap another
// file in under the run; afterwards a file of the user's for whom the run
// works. Anything else is refused (EACCES); fd, or -1 with errno.
int PosixDos::as_configuration(int fd, const struct stat& info) const {
  bool found = fd >= 0;
  if (!found && errno != ENOENT) return fd;
  bool fits;
  if (configuration_replaced_)
    fits = !found || works_for(info.st_uid);
  else if (found)
    fits = configuration_ && info.st_dev == configuration_->st_dev &&
           info.st_ino == configuration_->st_ino;
  else
    fits = !configuration_;
  if (fits) return fd;
  if (found) return refuse(fd);
  errno = EACCES;
  return -1;
}

// The configuration's owner, or the runner where the runner cannot give
// files away, so that a copy that the runner made counts.
bool PosixDos::works_for(uid_t owner) const {
  uid_t configuration_owner =
      configuration_ ? configuration_->st_uid : geteuid();
  return owner == configuration_owner || (geteuid() != 0 && owner == geteuid());
}

// The new file is made by nobody else meanwhile; a file of the name stays
// as it is, and a link of the name is refused, as every link written
// through is. Its mode alone says who may use it: it keeps no entry of its
// folder's default ACL.
DosReply PosixDos::create_new_file(std::string_view name) {
  Located where;
  locate(name, where);
  if (where.error) return failed(where.error);
  int fd = retry_on_interrupt([&] {
    return openat(where.folder, where.name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | kOpenFlags | O_NOFOLLOW,
                  kOwnerOnly);
  });
  struct stat info;
  if (fd < 0) {
    // The look at what stands there must not change the error: a file
    // that went again meanwhile is still one that was there.
    int error = errno;
    if (error == EEXIST &&
        fstatat(where.folder, where.name.c_str(), &info,
                AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
      error = EACCES;
    return failed(error, where.path);
  }
  if (fstat(fd, &info) != 0 || !give_to_owner(fd, info) ||
      drop_inherited_acl(fd) != 0) {
    unlinkat(where.folder, where.name.c_str(), 0);
    ::close(fd);
    return failed(EACCES);
  }
  keep_private(fd, info);
  return succeeded(fd);
}

// The name as the folder's listing has it, a link itself.
DosReply PosixDos::look_up_name(std::string_view name) {
  Located where;
  locate(name, where);
  if (where.error) return failed(where.error);
  struct stat info;
  if (fstatat(where.folder, where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return succeeded(1);
  return errno == ENOENT ? succeeded(0) : failed(errno, where.path);
}

// The file that the name leads to under the link rule; only root may give
// files away, to its owner, or, when it is missing, to the folder's: an
// empty file of the folder's owner tells nobody anything.
DosReply PosixDos::own_new_files_like(std::string_view name) {
  Located where;
  locate(name, where);
  if (where.error) return failed(where.error);
  struct stat info;
  int fd = open_to_read(where.folder, where.name, info);
  bool missing = fd < 0 && errno == ENOENT;
  configuration_name_ = std::string(name);
  if (fd >= 0) {
    configuration_ = info;
    ::close(fd);
  }
  if (geteuid() != 0) return succeeded(0);
  if (configuration_)
    new_files_owner_ = configuration_;
  else if (missing && fstat(where.folder, &info) == 0)
    new_files_owner_ = info;
  return succeeded(0);
}

// The owner's read and write bits stay, so that the file, if it has to be
// kept, can be written by the next run.
DosReply PosixDos::give_named_files_mode(std::string_view name) {
  if (!configuration_) return succeeded(0);
  Located where;
  locate(name, where);
  if (where.error) return failed(where.error);
  struct stat info;
  int fd = open_to_write(where, O_RDWR, info);
  if (fd < 0) return failed(errno, where.path);
  const struct stat& configuration = *configuration_;
  if (info.st_gid != configuration.st_gid &&
      fchown(fd, static_cast<uid_t>(-1), configuration.st_gid) == 0)
    info.st_gid = configuration.st_gid;
  mode_t mode = within_reach_of((configuration.st_mode & 0777) | S_IRUSR | S_IWUSR,
                                info.st_gid, configuration);
  int error = fchmod(fd, mode) == 0 ? 0 : errno;
  ::close(fd);
  return error ? failed(error) : succeeded(0);
}

void PosixDos::named_file_replaced() { configuration_replaced_ = true; }

DosReply PosixDos::is_own_file(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return failed(errno, {}, handle);
  return succeeded(passes_own_file_rules(info) ? 1 : 0);
}

bool PosixDos::is_read_only(int handle) {
  struct stat info;
  return fstat(handle, &info) == 0 && posix::is_read_only(info);
}

bool PosixDos::owned_by_stranger(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return true;
  return info.st_uid != geteuid() &&
         (!configuration_ || info.st_uid != configuration_->st_uid);
}

}  // namespace platform::posix
