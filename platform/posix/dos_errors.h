// errno in the DOS error language: the one place where the POSIX backend
// and its command interpreter turn their failures into DOS error codes.
#pragma once

#include <string>

#include "platform/dos.h"

namespace platform::posix {

// path, when given, tells a missing file (its folder exists) from a missing
// path; handle, when given, tells a character device from a disk.
DosFailure dos_failure(int error, const std::string& path = {},
                       int handle = -1);

DosReply failed(int error, const std::string& path = {}, int handle = -1);

}  // namespace platform::posix
