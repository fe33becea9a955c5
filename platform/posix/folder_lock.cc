// The folder lock: flock on a descriptor of the folder itself, so that no
// lock file is left behind and the lock ends with the program. The
// descriptor is closed on exec: a command, and anything that it leaves
// running, never holds the folder. Anyone who may open the folder may take
// the lock, so the wait for it is bounded: the lock is tried, and tried
// again after pauses that grow to a hundredth of a second (a run that
// waits for another starts soon after it ends), until the pauses add up to
// the longest wait. Counting the pauses rather than reading a clock keeps
// the bound the same wherever the time goes.
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

namespace platform::posix {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstPause{1};
constexpr milliseconds kLongestPause{10};

// A signal may cut the pause short; it counts whole all the same.
void pause_for(milliseconds pause) {
  timespec span{0, static_cast<long>(pause.count()) * 1000000};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}

}  // namespace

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

// EBUSY, the folder in use, when another program held it all the while.
DosReply PosixDos::lock_folder(milliseconds longest_wait) {
  if (int error = open_folder()) return failed(error);
  milliseconds waited{0};
  for (milliseconds pause = kFirstPause;;
       pause = std::min(2 * pause, kLongestPause)) {
    if (retry_on_interrupt(
            [&] { return flock(folder_fd_, LOCK_EX | LOCK_NB); }) == 0)
      return succeeded(0);
    if (errno != EWOULDBLOCK) return failed(errno, {}, folder_fd_);
    if (waited >= longest_wait) return failed(EBUSY);
    pause_for(pause);
    waited += pause;
  }
}

// Closing the folder's last descriptor gives the lock up.
void PosixDos::unlock_folder() {
  if (folder_fd_ < 0) return;
  ::close(folder_fd_);
  folder_fd_ = -1;
}

}  // namespace platform::posix
