#include "host/device_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "host/run_error.h"

namespace {

using host::RunError;
using platform::DosFailure;
using platform::DosVersion;

const DosVersion kDos2_10{2, 10};
const DosVersion kDos2_11{2, 11};
const DosVersion kDos3_0{3, 0};
const DosVersion kDos3_3{3, 30};
const DosVersion kDos5{5, 0};
const DosVersion kDos7{7, 10};

// A critical error as DOS reports it: error 13h + code, with an extended
// error of its own unless one is given.
DosFailure critical(std::uint8_t code, bool character_device,
                    std::uint8_t extended = 0) {
  auto error = static_cast<std::uint8_t>(platform::kDosFirstCriticalError + code);
  return {error, extended ? extended : error, true, code, character_device};
}

DosFailure refusal(std::uint8_t error, std::uint8_t extended) {
  return {error, extended, false, 0, false};
}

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
  try {
    action();
  } catch (const RunError& error) {
    return std::to_string(error.number) + " " +
           std::string(host::message_text(error));
  }
  return "returned";
}

TEST(DeviceErrors, TheFirstMatchingRowDecides) {
  const bool kDisk = false, kCharacter = true;
  const RuleCase cases[] = {
      // A sharing error comes before every code.
      {"sharing violation, disk not ready", critical(0x02, kDisk, 0x20), kDos5,
       70, "Permission denied"},
      {"lock violation, disk not ready", critical(0x02, kDisk, 0x21), kDos3_0,
       70, "Permission denied"},
      {"sharing violation, bad unit", critical(0x01, kDisk, 0x20), kDos5, 70,
       "Permission denied"},
      {"sharing violation, out of paper", critical(0x09, kCharacter, 0x20),
       kDos7, 70, "Permission denied"},
      {"sharing violation, write fault", critical(0x0A, kDisk, 0x21), kDos3_3,
       70, "Permission denied"},
      {"sharing violation, media error", critical(0x07, kDisk, 0x20), kDos5,
       70, "Permission denied"},
      {"lock violation, character device not ready",
       critical(0x02, kCharacter, 0x21), kDos5, 70, "Permission denied"},
      // DOS 2 tells no extended errors: the code decides.
      {"sharing violation on DOS 2.10, disk not ready",
       critical(0x02, kDisk, 0x20), kDos2_10, 71, "Disk not ready"},
      {"lock violation on DOS 2.11, media error", critical(0x07, kDisk, 0x21),
       kDos2_11, 72, "Disk-media error"},
      {"sharing violation on DOS 2.10, character device not ready",
       critical(0x02, kCharacter, 0x20), kDos2_10, 24, "Device timeout"},
      {"sharing violation on DOS 2.10, write fault",
       critical(0x0A, kDisk, 0x20), kDos2_10, 25, "Device fault"},
      // The codes.
      {"write-protected disk", critical(0x00, kDisk), kDos5, 70,
       "Permission denied"},
      {"write-protected disk, DOS 2.10", critical(0x00, kDisk), kDos2_10, 70,
       "Permission denied"},
      {"write-protected character device", critical(0x00, kCharacter), kDos5,
       70, "Permission denied"},
      {"bad unit, disk", critical(0x01, kDisk), kDos5, 68,
       "Device unavailable"},
      {"bad unit, character device", critical(0x01, kCharacter), kDos5, 68,
       "Device unavailable"},
      {"printer out of paper", critical(0x09, kCharacter), kDos5, 27,
       "Out of paper"},
      {"out of paper, disk", critical(0x09, kDisk), kDos2_10, 27,
       "Out of paper"},
      {"write fault, disk", critical(0x0A, kDisk), kDos5, 25, "Device fault"},
      {"write fault, character device", critical(0x0A, kCharacter), kDos5, 25,
       "Device fault"},
      {"character device not ready", critical(0x02, kCharacter), kDos5, 24,
       "Device timeout"},
      {"character device, media not recognised", critical(0x07, kCharacter),
       kDos5, 57, "Device I/O error"},
      {"character device, general failure", critical(0x0C, kCharacter), kDos5,
       57, "Device I/O error"},
      {"character device, unknown command", critical(0x03, kCharacter), kDos5,
       57, "Device I/O error"},
      {"disk not ready", critical(0x02, kDisk), kDos5, 71, "Disk not ready"},
      {"disk not ready, DOS 2.10", critical(0x02, kDisk), kDos2_10, 71,
       "Disk not ready"},
      {"disk, media not recognised", critical(0x07, kDisk), kDos5, 72,
       "Disk-media error"},
      {"disk, CRC error", critical(0x04, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, sector not found", critical(0x08, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, read fault", critical(0x0B, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, general failure", critical(0x0C, kDisk), kDos5, 57,
       "Device I/O error"},
      {"disk, extended error that is no sharing error",
       critical(0x02, kDisk, 0x52), kDos5, 71, "Disk not ready"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = std::to_string(c.error) + " " + c.text;
    EXPECT_EQ(raised([&] { host::device_error_rule(c.failure, c.version); }),
              expected);
    EXPECT_EQ(raised([&] { host::raise_failure(c.failure, c.version); }),
              expected)
        << "a critical failure goes to the device-error rule";
  }
}

TEST(DeviceErrors, RefusalsAreSharingOrAccessErrors) {
  const RuleCase cases[] = {
      {"sharing violation, DOS 5", refusal(5, 0x20), kDos5, 70,
       "Permission denied"},
      {"lock violation, DOS 5", refusal(5, 0x21), kDos5, 70,
       "Permission denied"},
      {"sharing violation, DOS 3.0", refusal(5, 0x20), kDos3_0, 70,
       "Permission denied"},
      {"sharing violation, DOS 2.11", refusal(5, 0x20), kDos2_11, 75,
       "Path/File access error"},
      {"lock violation, DOS 2.10", refusal(5, 0x21), kDos2_10, 75,
       "Path/File access error"},
      {"plain denial", refusal(5, 5), kDos5, 75, "Path/File access error"},
      {"directory full", refusal(5, 0x52), kDos5, 75,
       "Path/File access error"},
      {"invalid handle", refusal(6, 6), kDos5, 75, "Path/File access error"},
      {"no extended error", refusal(5, 0), kDos5, 75,
       "Path/File access error"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::denial_error(c.failure, c.version), c.error);
    EXPECT_EQ(raised([&] { host::raise_failure(c.failure, c.version); }),
              std::to_string(c.error) + " " + c.text);
  }
}

}  // namespace
