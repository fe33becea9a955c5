// How a failure reported by DOS becomes a run-time error.
#pragma once

#include "platform/dos.h"

namespace host {

// The device-error rule: a critical error (write-protected disk, drive not
// ready, unreadable media and the like) ends the run with the error of the
// first rule of device_errors.cc that matches, without asking the user
// anything.
[[noreturn]] void device_error_rule(const platform::DosFailure& failure,
                                    platform::DosVersion version);

// A refused read, write or close: "Permission denied" for a sharing or lock
// violation (DOS 3.0 and later tell it), else "Path/File access error".
int denial_error(const platform::DosFailure& failure,
                 platform::DosVersion version);

// A critical error goes to the device-error rule, any other to the denial.
[[noreturn]] void raise_failure(const platform::DosFailure& failure,
                                platform::DosVersion version);

}  // namespace host
