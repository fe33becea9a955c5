// The folder lock: flock on a descriptor of the folder itself, so that no
// lock file is left behind and the lock ends with the program. The
// descriptor is closed on exec: a command, and anything that it leaves
// running, never holds the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

namespace platform::posix {

PosixDos::~PosixDos() { unlock_folder(); }

// A folder that is missing is a path that is not found.
int PosixDos::open_folder() {
  if (folder_fd_ >= 0) return 0;
  const char* path = folder_.empty() ? "." : folder_.c_str();
  folder_fd_ = retry_on_interrupt([&] {
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (folder_fd_ >= 0) return 0;
  return errno == ENOENT ? ENOTDIR : errno;
}

DosReply PosixDos::lock_folder() {
  if (int error = open_folder()) return failed(error);
  if (retry_on_interrupt([&] { return flock(folder_fd_, LOCK_EX); }) != 0)
    return failed(errno, {}, folder_fd_);
  return succeeded(0);
}

// Closing the folder's last descriptor gives the lock up.
void PosixDos::unlock_folder() {
  if (folder_fd_ < 0) return;
  ::close(folder_fd_);
  folder_fd_ = -1;
}

}  // namespace platform::posix
