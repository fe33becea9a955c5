/*
 * Opens paths by the raw openat2 system call, which can refuse links while it resolves.
 */
#include "platform/posix/no_links.h"

#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace platform::posix {

int open_without_links(int folder, const char* path, int flags) {
  // The mode stays zero, as openat2 demands with EINVAL unless the flags create a file.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, folder, path, &how, sizeof how));
}

}  // namespace platform::posix
