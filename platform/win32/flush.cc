// Putting a command's copy on disk: cmd.exe's copy leaves its bytes to the
// system's cache, so a copy that the program counts on is flushed before
// the program says it is done, through a handle of its own opened for
// writing for that alone.
#include "platform/win32/win32_dos.h"

namespace platform::win32 {

bool Win32Dos::flush_file(std::string_view name) {
  HANDLE file = CreateFileW(path_of(name).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool flushed =
      GetFileType(file) == FILE_TYPE_DISK && FlushFileBuffers(file) != 0;
  CloseHandle(file);
  return flushed;
}

}  // namespace platform::win32
