/*
 * Writes lines ended in CR LF to standard output and sorts errno values into four fixed messages.
 */
#include "kvcmd/output.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace kvcmd {

void say(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string_view reason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Insufficient disk space";
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    default:
      // Any value not listed lands here, 0 and EIO alike, so the result is never empty.
      return "General failure";
  }
}

}  // namespace kvcmd
