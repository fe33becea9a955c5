#include "platform/posix/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/case_blind_path.h"

namespace platform::posix {
namespace {

DosFailure plain(std::uint8_t error, std::uint8_t extended = 0) {
  return {error, extended ? extended : error};
}

DosFailure critical(std::uint8_t code, int handle) {
  struct stat info;
  bool character_device =
      handle >= 0 && fstat(handle, &info) == 0 && S_ISCHR(info.st_mode);
  return {static_cast<std::uint8_t>(kDosFirstCriticalError + code),
          static_cast<std::uint8_t>(kDosFirstCriticalError + code), true, code,
          character_device};
}

}  // namespace

DosFailure dos_failure(int error, const std::string& path, int handle) {
  switch (error) {
    case ENOENT:
      return plain(parent_folder_exists(path) ? kDosFileNotFound
                                              : kDosPathNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return plain(kDosPathNotFound);
    case ETXTBSY:
    case EBUSY:
      return plain(kDosAccessDenied, kExtSharingViolation);
    case EAGAIN:
      return plain(kDosAccessDenied, kExtLockViolation);
    case EMFILE:
    case ENFILE:
      return plain(kDosTooManyOpenFiles);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return plain(kDosAccessDenied, kExtDirectoryFull);
    case ENOMEM:
      return plain(kDosNotEnoughMemory);
    case E2BIG:
      return plain(kDosBadEnvironment);
    case ENOEXEC:
      return plain(kDosBadFormat);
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
    default:  // EACCES, EPERM, EISDIR and whatever else refuses the access
      return plain(kDosAccessDenied);
  }
}

DosReply failed(int error, const std::string& path, int handle) {
  return {0, dos_failure(error, path, handle)};
}

DosReply succeeded(std::int64_t value) { return {value, {}}; }

}  // namespace platform::posix
