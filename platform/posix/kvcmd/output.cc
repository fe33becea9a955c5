/*
 * Writes a message to standard output as one line ended by CR LF unless the mute flag is set, and
 * picks the DOS wording for an errno value.
 */
#include "platform/posix/kvcmd/output.h"

#include <cstdio>
#include <string>

#include "platform/posix/dos_errors.h"

namespace kvcmd {
namespace {

bool muted = false;

}  // namespace

void mute() { muted = true; }

void say(std::string_view line) {
  if (muted) return;
  std::string text(line);
  text += "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string_view reason(int error) {
  platform::DosFailure failure = platform::posix::dos_failure(error);
  switch (failure.error) {
    case platform::kDosFileNotFound:
    case platform::kDosPathNotFound:
      return kPathNotFound;
    case platform::kDosAccessDenied:
    case platform::kDosFileExists:
      return failure.extended == platform::kExtDirectoryFull
                 ? "Insufficient disk space"
                 : kAccessDenied;
  }
  // DOS errors without a case above end up here; a write-protected disk still reads as a refusal.
  bool write_protected = failure.critical &&
                         failure.critical_code == platform::kCriticalWriteProtect;
  return write_protected ? kAccessDenied : "General failure";
}

}  // namespace kvcmd
