#include "host/run_error.h"

#include <algorithm>
#include <utility>

namespace host {
namespace {

constexpr std::pair<int, std::string_view> kMessages[] = {
    {kIllegalFunctionCall, "Illegal function call"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

constexpr std::string_view kUnprintable = "Unprintable error";

}  // namespace

std::string_view message_text(const RunError& error) {
  switch (error.environment) {
    case EnvironmentError::kDosTooOld:
      return "Requires DOS 2.10 or later";
    case EnvironmentError::kMemoryArena:
      return "DOS memory-arena error";
    case EnvironmentError::kFarHeap:
      return "Far heap corrupt";
    case EnvironmentError::kNone:
      break;
  }
  const auto* found = std::find_if(
      std::begin(kMessages), std::end(kMessages),
      [&](const auto& entry) { return entry.first == error.number; });
  return found == std::end(kMessages) ? kUnprintable : found->second;
}

void fatal_error(int number) { throw RunError{number}; }

void fatal_error(EnvironmentError error) { throw RunError{0, error}; }

}  // namespace host
