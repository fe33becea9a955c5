// The DOS read-only attribute on POSIX.
#pragma once

#include <sys/stat.h>

namespace platform::posix {

// A file whose owner write bit is clear is read-only. It is checked by hand
// because root may write any file, whatever its mode.
inline bool is_read_only(const struct stat& info) {
  return (info.st_mode & S_IWUSR) == 0;
}

}  // namespace platform::posix
