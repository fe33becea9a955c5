#include "platform/posix/kvcmd/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/posix/access_rule.h"
#include "platform/posix/case_blind_path.h"
#include "platform/posix/no_acl.h"
#include "platform/posix/retry.h"

namespace kvcmd {
namespace {

using platform::posix::retry_on_interrupt;

// The new file's name: the prefix and six letters or digits.
constexpr std::string_view kPrefix = ".kvcmd-";
constexpr std::size_t kRandomLetters = 6;
constexpr int kNameAttempts = 100;

bool is_new_file_name(std::string_view name) {
  return name.size() == kPrefix.size() + kRandomLetters &&
         name.starts_with(kPrefix);
}

// A copy that a killed run left behind is a regular file of the runner
// with a new file's name; nothing else is touched. What cannot be removed
// stays: it only takes room.
void remove_leftovers(int folder) {
  platform::posix::Listing dir = platform::posix::listing_of(folder);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    struct stat info;
    if (is_new_file_name(entry->d_name) &&
        fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid())
      unlinkat(folder, entry->d_name, 0);
  }
}

// 0, or the errno of the failure.
int random_name(std::string& name) {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLetters];
  if (retry_on_interrupt([&] { return getrandom(bytes, sizeof bytes, 0); }) !=
      static_cast<ssize_t>(sizeof bytes))
    return errno ? errno : EIO;
  name = kPrefix;
  for (unsigned char byte : bytes) name += kLetters[byte % kLetters.size()];
  return 0;
}

// A new file of its own in the folder, for the runner alone until it is
// done; the name is one that nobody else had.
int create_new_file(int folder, std::string& name, Descriptor& file) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (int error = random_name(name)) return error;
    file = Descriptor(openat(folder, name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0600));
    if (file.is_open()) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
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

// Root's copy is the source's owner's and group's, as if they had made
// it. Another user's copy is their own, in the source's group where they
// may give it that; where not, copy_mode lets the copy's group in no
// further than the source lets both its group and everyone else.
int give_owner(int file, const struct stat& source) {
  bool root = geteuid() == 0;
  uid_t owner = root ? source.st_uid : static_cast<uid_t>(-1);
  if (fchown(file, owner, source.st_gid) == 0 || !root) return 0;
  return errno;
}

mode_t umasked(mode_t mode) {
  mode_t mask = umask(0);
  umask(mask);
  return mode & ~mask;
}

// The bytes, the owner and the bits of the copy, all on disk, and no ACL
// entry of the folder's beside the bits; its identity in written.
int write_copy(int source, const struct stat& source_info,
               const struct stat* replaced, int file, struct stat& written) {
  if (int error = copy_bytes(source, file)) return error;
  if (int error = give_owner(file, source_info)) return error;
  if (fstat(file, &written) != 0) return errno;
  if (int error = platform::posix::drop_inherited_acl(file)) return error;
  if (fchmod(file, copy_mode(source_info, replaced, written)) != 0) return errno;
  return fsync(file) == 0 ? 0 : errno;
}

// After the rename the name must hold the file that was written: someone
// who can write the folder may have put another one under the new name.
int check_installed(const Place& target, const struct stat& written) {
  struct stat now;
  if (fstatat(target.folder.get(), target.name.c_str(), &now,
              AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  bool same = now.st_dev == written.st_dev && now.st_ino == written.st_ino;
  return same ? 0 : EACCES;
}

}  // namespace

mode_t copy_mode(const struct stat& source, const struct stat* replaced,
                 const struct stat& copy) {
  mode_t start = replaced ? replaced->st_mode : umasked(source.st_mode);
  return platform::posix::within_reach_of(start & source.st_mode & 0777,
                                          copy.st_gid, source);
}

int replace_with_copy(int source, const struct stat& source_info,
                      const Place& target) {
  int folder = target.folder.get();
  remove_leftovers(folder);
  std::string name;
  Descriptor file;
  if (int error = create_new_file(folder, name, file)) return error;
  struct stat written;
  const struct stat* replaced = target.file ? &*target.file : nullptr;
  int error = write_copy(source, source_info, replaced, file.get(), written);
  if (int closing = file.close_now(); !error) error = closing;
  if (!error && renameat(folder, name.c_str(), folder, target.name.c_str()) != 0)
    error = errno;
  if (error) {
    unlinkat(folder, name.c_str(), 0);
    return error;
  }
  if (int wrong = check_installed(target, written)) return wrong;
  return fsync(folder) == 0 ? 0 : errno;
}

}  // namespace kvcmd
