// File services on open handles: DOS handles are file descriptors (the
// opening of files is opening.cc's).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

namespace platform::posix {
namespace {

// Cutting a device (a printer, /dev/null: a standard handle) cuts nothing,
// as on DOS. A file that already ends there is left alone: ext4 takes a
// file cut to nothing for one being replaced and, when it is closed,
// writes the whole of it out in the closing program's time, a fifth of a
// run over a large configuration.
DosReply cut_at_position(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) return succeeded(0);
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return failed(errno, {}, handle);
  if (position != info.st_size && ftruncate(handle, position) != 0)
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
