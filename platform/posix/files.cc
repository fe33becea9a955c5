// File services: DOS handles are file descriptors, names are looked up
// without regard to case, only files on disk open, a file whose owner write
// bit is clear is read-only, for root too, and the files that the program
// writes are for their owner alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/posix/case_blind_path.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/read_only.h"
#include "platform/posix/retry.h"

namespace platform::posix {
namespace {

bool is_read_only_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         is_read_only(info);
}

bool is_regular_file(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

int open_flags(Access access) {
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

// A file that the program writes may hold the configuration's passwords,
// so it is for its owner alone: one it creates is made so (under the
// umask), and one it opens for writing only is made so too.
constexpr mode_t kOwnerOnly = 0600;

void make_owner_only(int fd) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      (info.st_mode & 077) != 0)
    fchmod(fd, info.st_mode & 0700);
}

// Only a file on disk opens: a folder, a device or a pipe is refused, and
// opening one neither waits for a pipe's other end nor makes a terminal the
// program's own. A file that the program opens is never handed to a command
// it runs.
DosReply open_path(const DiskPath& where, int flags) {
  if (where.error) return failed(where.error);
  const std::string& path = where.path;
  if ((flags & O_ACCMODE) != O_RDONLY && is_read_only_file(path))
    return failed(EACCES);
  int fd = retry_on_interrupt([&] {
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                  kOwnerOnly);
  });
  // A pipe that nobody reads refuses a writer that does not wait.
  if (fd < 0 && errno == ENXIO) return failed(EACCES);
  if (fd < 0) return failed(errno, path);
  if (!is_regular_file(fd)) {
    ::close(fd);
    return failed(EACCES);
  }
  if ((flags & O_ACCMODE) == O_WRONLY) make_owner_only(fd);
  return succeeded(fd);
}

// Cutting a device (a printer, /dev/null: a standard handle) cuts nothing,
// as on DOS.
DosReply cut_at_position(int handle) {
  if (!is_regular_file(handle)) return succeeded(0);
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(handle, position) != 0)
    return failed(errno, {}, handle);
  return succeeded(0);
}

// The absolute path of the folder, or of the current directory.
std::string absolute_folder(const std::string& folder) {
  if (!folder.empty())
    return std::filesystem::absolute(folder).lexically_normal();
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

}  // namespace

DosReply PosixDos::open_file(std::string_view name, Access access) {
  return open_path(find_on_disk(name, folder_), open_flags(access));
}

DosReply PosixDos::create_file(std::string_view name) {
  return open_path(find_on_disk(name, folder_), O_WRONLY | O_CREAT | O_TRUNC);
}

// A close that a signal interrupts has still closed the descriptor.
DosReply PosixDos::close_handle(int handle) {
  if (::close(handle) != 0 && errno != EINTR) return failed(errno, {}, handle);
  return succeeded(0);
}

DosReply PosixDos::read_handle(int handle, char* buffer, std::size_t count) {
  ssize_t got =
      retry_on_interrupt([&] { return ::read(handle, buffer, count); });
  if (got < 0) return failed(errno, {}, handle);
  return succeeded(got);
}

// A full disk is a short count, not a failure.
DosReply PosixDos::write_handle(int handle, const char* bytes,
                                std::size_t count) {
  if (count == 0) return cut_at_position(handle);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = retry_on_interrupt(
        [&] { return ::write(handle, bytes + done, count - done); });
    if (put < 0 && (errno == ENOSPC || errno == EDQUOT)) break;
    if (put < 0) return failed(errno, {}, handle);
    done += static_cast<std::size_t>(put);
  }
  return succeeded(static_cast<std::int64_t>(done));
}

DosReply PosixDos::move_file_pointer(int handle, std::int64_t offset,
                                     SeekFrom from) {
  constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t position = lseek(handle, offset, kWhence[static_cast<int>(from)]);
  if (position < 0) return failed(errno, {}, handle);
  return succeeded(position);
}

// One drive, C:, whose root is the root of the file system.
int PosixDos::current_drive() { return 2; }

std::string PosixDos::current_directory() {
  std::string directory = absolute_folder(folder_).substr(1);
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  for (char& c : directory)
    if (c == '/') c = '\\';
  return directory;
}

std::size_t PosixDos::max_path_length() { return PATH_MAX; }

DosReply PosixDos::device_info(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return failed(errno, {}, handle);
  std::int64_t bits = 0;
  if (S_ISCHR(info.st_mode)) bits |= kDeviceIsCharacterDevice;
  if (isatty(handle)) bits |= kDeviceConsoleInput | kDeviceConsoleOutput;
  return succeeded(bits);
}

}  // namespace platform::posix
