/*
 * Turns a Windows error code into the failure a DOS program expects, either a plain DOS error, at
 * times with an extended code, or a critical error of a device. The handle serves only the
 * critical ones, to tell a character device from the rest.
 */
#include "platform/win32/dos_errors.h"

namespace platform::win32 {
namespace {

// Without a handle the failure counts as not from a character device, and GetFileType is not
// asked.
DosFailure critical(std::uint8_t code, HANDLE handle) {
  return critical_error(code, handle != INVALID_HANDLE_VALUE &&
                                  GetFileType(handle) == FILE_TYPE_CHAR);
}

// A disk other than the one in use was put in the drive.
constexpr std::uint8_t kCriticalWrongDisk = 0x0F;

}  // namespace

// Windows gives the DOS device failures the DOS error codes 13h + the
// critical-error code, from 13h (write protect) to 1Fh (general failure).
DosFailure dos_failure(DWORD error, HANDLE handle) {
  // The subtraction undoes that offset: ERROR_NOT_READY, 21, less ERROR_WRITE_PROTECT, 19, gives
  // critical code 2. Codes outside the range go to the switch.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)
    return critical(static_cast<std::uint8_t>(error - ERROR_WRITE_PROTECT),
                    handle);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return dos_error(kDosFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return dos_error(kDosPathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES:
      return dos_error(kDosTooManyOpenFiles);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return dos_error(kDosFileExists);
    // A sharing and a lock violation give the same DOS error; only the extended code tells them
    // apart.
    case ERROR_SHARING_VIOLATION:
      return dos_error(kDosAccessDenied, kExtSharingViolation);
    case ERROR_LOCK_VIOLATION:
      return dos_error(kDosAccessDenied, kExtLockViolation);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return dos_error(kDosAccessDenied, kExtDirectoryFull);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
      return dos_error(kDosNotEnoughMemory);
    case ERROR_BAD_ENVIRONMENT:
      return dos_error(kDosBadEnvironment);
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return dos_error(kDosBadFormat);
    // The device failures from here on lie outside the range above, so each has its critical code
    // chosen by name.
    case ERROR_WRONG_DISK:
      return critical(kCriticalWrongDisk, handle);
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return critical(kCriticalBadUnit, handle);
    case ERROR_NO_MEDIA_IN_DRIVE:
      return critical(kCriticalNotReady, handle);
    case ERROR_UNRECOGNIZED_MEDIA:
      return critical(kCriticalUnknownMedia, handle);
    case ERROR_IO_DEVICE:
      return critical(kCriticalGeneralFailure, handle);
    // Even 0 would end here, so this is to be asked only after a call has failed.
    default:  // ERROR_ACCESS_DENIED and whatever else refuses the access
      return dos_error(kDosAccessDenied);
  }
}

// Packs the failure into a reply whose first member is 0, for callers that return a DosReply.
DosReply failed(DWORD error, HANDLE handle) {
  return {0, dos_failure(error, handle)};
}

}  // namespace platform::win32
