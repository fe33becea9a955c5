#include "host/device_errors.h"

#include "host/run_error.h"

namespace host {
namespace {

using namespace platform;

bool tells_extended_errors(DosVersion version) { return version.major >= 3; }

bool is_sharing_error(const DosFailure& failure, DosVersion version) {
  return tells_extended_errors(version) &&
         (failure.extended == kExtSharingViolation ||
          failure.extended == kExtLockViolation);
}

int device_error(const DosFailure& failure, DosVersion version) {
  if (is_sharing_error(failure, version)) return kPermissionDenied;
  switch (failure.critical_code) {
    case kCriticalWriteProtect:
      return kPermissionDenied;
    case kCriticalBadUnit:
      return kDeviceUnavailable;
    case kCriticalOutOfPaper:
      return kOutOfPaper;
    case kCriticalWriteFault:
      return kDeviceFault;
  }
  if (failure.character_device)
    return failure.critical_code == kCriticalNotReady ? kDeviceTimeout
                                                      : kDeviceIoError;
  switch (failure.critical_code) {
    case kCriticalNotReady:
      return kDiskNotReady;
    case kCriticalUnknownMedia:
      return kDiskMediaError;
  }
  return kDeviceIoError;
}

}  // namespace

void device_error_rule(const DosFailure& failure, DosVersion version) {
  fatal_error(device_error(failure, version));
}

int denial_error(const DosFailure& failure, DosVersion version) {
  return is_sharing_error(failure, version) ? kPermissionDenied
                                            : kPathFileAccessError;
}

void raise_failure(const DosFailure& failure, DosVersion version) {
  if (failure.critical) device_error_rule(failure, version);
  fatal_error(denial_error(failure, version));
}

}  // namespace host
