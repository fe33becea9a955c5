// Run-time errors: a failing host operation raises one, which ends the run
// through the run frame's fatal error report.
#pragma once

#include <string_view>

namespace host {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kUnprintableError = 255,
};

// Fatal errors of the operating environment: no number, no location.
enum class EnvironmentError {
  kNone,
  kDosTooOld,
  kMemoryArena,
  kFarHeap,
};

struct RunError {
  int number = 0;  // 1 to 255, or 0 for an environment error
  EnvironmentError environment = EnvironmentError::kNone;

  bool is_environment_error() const {
    return environment != EnvironmentError::kNone;
  }
};

// The text that the report shows for the error.
std::string_view message_text(const RunError& error);

// Never return: the run ends with the error.
[[noreturn]] void fatal_error(int number);
[[noreturn]] void fatal_error(EnvironmentError error);

}  // namespace host
