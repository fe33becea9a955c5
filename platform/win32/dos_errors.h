// Win32 error codes in the DOS error language: the one place where the
// Windows backend turns its failures into DOS error codes. Most Win32 codes
// below 32 are the DOS codes themselves.
#pragma once

#include <windows.h>

#include "platform/dos.h"

namespace platform::win32 {

// handle, when given, tells a character device from a disk.
DosFailure dos_failure(DWORD error, HANDLE handle = INVALID_HANDLE_VALUE);

DosReply failed(DWORD error, HANDLE handle = INVALID_HANDLE_VALUE);

}  // namespace platform::win32
