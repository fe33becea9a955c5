/*
 * Maps an errno value to a DOS failure in one switch, which failed wraps in a reply. A missing
 * file is judged by the path's folder and a device error by the handle. The error comes by value,
 * so these checks may overwrite errno.
 */
#include "platform/posix/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/case_blind_path.h"

namespace platform::posix {
namespace {

// Without a handle, or when fstat fails, the failure is not reported as a character device's.
DosFailure critical(std::uint8_t code, int handle) {
  struct stat info;
  return critical_error(code, handle >= 0 && fstat(handle, &info) == 0 &&
                                  S_ISCHR(info.st_mode));
}

}  // namespace

DosFailure dos_failure(int error, const std::string& path, int handle) {
  switch (error) {
    // An empty path or a bare name gives file not found; "/a/b" gives path not found when /a is
    // missing.
    case ENOENT:
      return dos_error(parent_folder_exists(path) ? kDosFileNotFound
                                              : kDosPathNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
      return dos_error(kDosPathNotFound);
    case EEXIST:
      return dos_error(kDosFileExists);
    case ETXTBSY:
    case EBUSY:
      return dos_error(kDosAccessDenied, kExtSharingViolation);
    case EAGAIN:
    case ENOLCK:
      return dos_error(kDosAccessDenied, kExtLockViolation);
    case EMFILE:
    case ENFILE:
      return dos_error(kDosTooManyOpenFiles);
    // The write loop of write_handle turns ENOSPC and EDQUOT into a short count, so from there
    // only EFBIG arrives.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos_error(kDosAccessDenied, kExtDirectoryFull);
    case ENOMEM:
      return dos_error(kDosNotEnoughMemory);
    case E2BIG:
      return dos_error(kDosBadEnvironment);
    case ENOEXEC:
      return dos_error(kDosBadFormat);
    case EROFS:
      return critical(kCriticalWriteProtect, handle);
    case ENXIO:
    case ENODEV:
      return critical(kCriticalBadUnit, handle);
    case ENOMEDIUM:
      return critical(kCriticalNotReady, handle);
    case EMEDIUMTYPE:
      return critical(kCriticalUnknownMedia, handle);
    case EIO:
      return critical(kCriticalGeneralFailure, handle);
    default:  // EACCES, EPERM, EISDIR, ELOOP (a link refused) and whatever
              // else refuses the access
      return dos_error(kDosAccessDenied);
  }
}

DosReply failed(int error, const std::string& path, int handle) {
  return {0, dos_failure(error, path, handle)};
}

}  // namespace platform::posix
