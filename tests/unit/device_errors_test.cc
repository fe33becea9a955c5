/*
 * Checks which run-time error, by number and message, a DOS failure turns into. Each test runs a
 * table of failures paired with a DOS version through host functions that raise RunError, and
 * raised() turns the outcome into one string to compare. The first table covers critical device
 * failures, which must give the same error through device_error_rule and through raise_failure.
 * The second covers refused calls, where denial_error returns the number and raise_failure raises
 * it.
 */
#include "host/device_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "host/run_error.h"

namespace {

using host::RunError;
using platform::critical_error;
using platform::dos_error;
using platform::DosFailure;
using platform::DosVersion;
using platform::kCriticalBadUnit;
using platform::kCriticalGeneralFailure;
using platform::kCriticalNotReady;
using platform::kCriticalOutOfPaper;
using platform::kCriticalUnknownMedia;
using platform::kCriticalWriteFault;
using platform::kCriticalWriteProtect;
using platform::kDosAccessDenied;
using platform::kExtDirectoryFull;
using platform::kExtLockViolation;
using platform::kExtSharingViolation;

const DosVersion kDos2_10{2, 10};
const DosVersion kDos2_11{2, 11};
const DosVersion kDos3_0{3, 0};
const DosVersion kDos3_3{3, 30};
const DosVersion kDos5{5, 0};
const DosVersion kDos7{7, 10};

// A device failure that DOS reports with another extended error.
DosFailure critical(std::uint8_t code, bool character_device,
                    std::uint8_t extended) {
  // Starting from critical_error keeps the code and the kind of device as that function sets them;
  // just the extended error is replaced.
  DosFailure failure = critical_error(code, character_device);
  failure.extended = extended;
  return failure;
}

// Both tables share this row type. The number and the text are joined with a space to match what
// raised() returns, for example "71 Disk not ready".
struct RuleCase {
  const char* what;
  DosFailure failure;
  DosVersion version;
  int error;
  const char* text;
};

// The number and text of the run-time error that the call raised, or
// "returned" when it raised none.
template <class Action>
std::string raised(Action&& action) {
  // Only RunError is turned into text. Another exception passes through and fails the test in
  // GoogleTest, and "returned" can match no expected string, since those begin with a number.
  try {
    action();
  } catch (const RunError& error) {
    return std::to_string(error.number) + " " +
           std::string(host::message_text(error));
  }
  return "returned";
}

// The rows show an order of precedence. On DOS 3 or later a sharing or lock violation gives 70,
// whatever the code. Next come codes that ignore the kind of device: write protection 70, bad unit
// 68, out of paper 27, write fault 25. Then the kind matters: not ready is 24 on a character
// device and 71 on a disk, and unknown media is 57 or 72. What is left gives 57. So a disk that is
// not ready and has a sharing violation gives 70 on DOS 5 but 71 on DOS 2.10.
TEST(DeviceErrors, TheFirstMatchingRowDecides) {
  // These names stand for the bool argument of critical_error and critical, so that a row tells
  // which kind of device it means.
  const bool kDisk = false, kCharacter = true;
  const RuleCase cases[] = {
      // A sharing error comes before every code.
      {"sharing violation, disk not ready",
       critical(kCriticalNotReady, kDisk, kExtSharingViolation), kDos5, 70,
       "Permission denied"},
      {"lock violation, disk not ready",
       critical(kCriticalNotReady, kDisk, kExtLockViolation), kDos3_0, 70,
       "Permission denied"},
      {"sharing violation, bad unit",
       critical(kCriticalBadUnit, kDisk, kExtSharingViolation), kDos5, 70,
       "Permission denied"},
      {"sharing violation, out of paper",
       critical(kCriticalOutOfPaper, kCharacter, kExtSharingViolation), kDos7,
       70, "Permission denied"},
      {"lock violation, write fault",
       critical(kCriticalWriteFault, kDisk, kExtLockViolation), kDos3_3, 70,
       "Permission denied"},
      {"sharing violation, media error",
       critical(kCriticalUnknownMedia, kDisk, kExtSharingViolation), kDos5, 70,
       "Permission denied"},
      {"lock violation, character device not ready",
       critical(kCriticalNotReady, kCharacter, kExtLockViolation), kDos5, 70,
       "Permission denied"},
      // DOS 2 tells no extended errors: the code decides.
      {"sharing violation on DOS 2.10, disk not ready",
       critical(kCriticalNotReady, kDisk, kExtSharingViolation), kDos2_10, 71,
       "Disk not ready"},
      {"lock violation on DOS 2.11, media error",
       critical(kCriticalUnknownMedia, kDisk, kExtLockViolation), kDos2_11, 72,
       "Disk-media error"},
      {"sharing violation on DOS 2.10, character device not ready",
       critical(kCriticalNotReady, kCharacter, kExtSharingViolation), kDos2_10,
       24, "Device timeout"},
      {"sharing violation on DOS 2.10, write fault",
       critical(kCriticalWriteFault, kDisk, kExtSharingViolation), kDos2_10, 25,
       "Device fault"},
      // The codes.
      {"write-protected disk", critical_error(kCriticalWriteProtect, kDisk),
       kDos5, 70, "Permission denied"},
      {"write-protected disk, DOS 2.10",
       critical_error(kCriticalWriteProtect, kDisk), kDos2_10, 70,
       "Permission denied"},
      {"write-protected character device",
       critical_error(kCriticalWriteProtect, kCharacter), kDos5, 70,
       "Permission denied"},
      {"bad unit, disk", critical_error(kCriticalBadUnit, kDisk), kDos5, 68,
       "Device unavailable"},
      {"bad unit, character device",
       critical_error(kCriticalBadUnit, kCharacter), kDos5, 68,
       "Device unavailable"},
      {"printer out of paper", critical_error(kCriticalOutOfPaper, kCharacter),
       kDos5, 27, "Out of paper"},
      {"out of paper, disk", critical_error(kCriticalOutOfPaper, kDisk),
       kDos2_10, 27, "Out of paper"},
      {"write fault, disk", critical_error(kCriticalWriteFault, kDisk), kDos5,
       25, "Device fault"},
      {"write fault, character device",
       critical_error(kCriticalWriteFault, kCharacter), kDos5, 25,
       "Device fault"},
      {"character device not ready",
       critical_error(kCriticalNotReady, kCharacter), kDos5, 24,
       "Device timeout"},
      {"character device, media not recognised",
       critical_error(kCriticalUnknownMedia, kCharacter), kDos5, 57,
       "Device I/O error"},
      {"character device, general failure",
       critical_error(kCriticalGeneralFailure, kCharacter), kDos5, 57,
       "Device I/O error"},
      {"character device, unknown command", critical_error(0x03, kCharacter),
       kDos5, 57, "Device I/O error"},
      {"disk not ready", critical_error(kCriticalNotReady, kDisk), kDos5, 71,
       "Disk not ready"},
      {"disk not ready, DOS 2.10", critical_error(kCriticalNotReady, kDisk),
       kDos2_10, 71, "Disk not ready"},
      {"disk, media not recognised",
       critical_error(kCriticalUnknownMedia, kDisk), kDos5, 72,
       "Disk-media error"},
      {"disk, CRC error", critical_error(0x04, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, sector not found", critical_error(0x08, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, read fault", critical_error(0x0B, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, general failure", critical_error(kCriticalGeneralFailure, kDisk),
       kDos5, 57, "Device I/O error"},
      {"disk, extended error that is no sharing error",
       critical(kCriticalNotReady, kDisk, kExtDirectoryFull), kDos5, 71,
       "Disk not ready"},
  };
  for (const RuleCase& c : cases) {
    // Names the row in a failure message, as all rows run through the same two checks.
    SCOPED_TRACE(c.what);
    const std::string expected = std::to_string(c.error) + " " + c.text;
    // The call is wrapped in a lambda so that it runs inside raised(), where its exception can be
    // caught.
    EXPECT_EQ(raised([&] { host::device_error_rule(c.failure, c.version); }),
              expected);
    EXPECT_EQ(raised([&] { host::raise_failure(c.failure, c.version); }),
              expected)
        << "a critical failure goes to the device-error rule";
  }
}

// A refusal gives 70 under two conditions: the extended error is a sharing or lock violation, and
// DOS is 3.0 or later. Otherwise it gives 75. The same sharing violation is thus 70 on DOS 3.0 and
// 75 on 2.11, and a full directory stays at 75 on DOS 5, because its extended error is of another
// kind. The code itself need not be access denied: an invalid handle, code 6, gives 75 as well.
TEST(DeviceErrors, RefusalsAreSharingOrAccessErrors) {
  const RuleCase cases[] = {
      {"sharing violation, DOS 5",
       dos_error(kDosAccessDenied, kExtSharingViolation), kDos5, 70,
       "Permission denied"},
      {"lock violation, DOS 5", dos_error(kDosAccessDenied, kExtLockViolation),
       kDos5, 70, "Permission denied"},
      {"sharing violation, DOS 3.0",
       dos_error(kDosAccessDenied, kExtSharingViolation), kDos3_0, 70,
       "Permission denied"},
      {"sharing violation, DOS 2.11",
       dos_error(kDosAccessDenied, kExtSharingViolation), kDos2_11, 75,
       "Path/File access error"},
      {"lock violation, DOS 2.10",
       dos_error(kDosAccessDenied, kExtLockViolation), kDos2_10, 75,
       "Path/File access error"},
      {"plain denial", dos_error(kDosAccessDenied), kDos5, 75,
       "Path/File access error"},
      {"directory full", dos_error(kDosAccessDenied, kExtDirectoryFull), kDos5,
       75, "Path/File access error"},
      {"invalid handle", dos_error(6), kDos5, 75, "Path/File access error"},
      {"no extended error", DosFailure{kDosAccessDenied, 0}, kDos5, 75,
       "Path/File access error"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // denial_error hands back the bare number and raises nothing, so it is compared directly. The
    // next check makes sure that raise_failure arrives at the same number and adds the right
    // message.
    EXPECT_EQ(host::denial_error(c.failure, c.version), c.error);
    EXPECT_EQ(raised([&] { host::raise_failure(c.failure, c.version); }),
              std::to_string(c.error) + " " + c.text);
  }
}

}  // namespace
