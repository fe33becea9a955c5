// The look before a command: cmd.exe opens the names of its command line
// itself and follows what stands there, so the program looks first, in a
// look of its own that does not follow a reparse point. Only a folder, or a
// name surrogate (a symbolic link, a junction or mount point) could send a
// copy elsewhere; other reparse points, such as OneDrive's placeholders and
// deduplicated files, are files, and the program's own opens take them as
// files.
#include "platform/win32/dos_errors.h"
#include "platform/win32/win32_dos.h"

namespace platform::win32 {

DosReply Win32Dos::look_before_command(std::string_view name) {
  HANDLE entry = CreateFileW(
      path_of(name).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? succeeded(0) : failed(error);
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  bool known = GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info,
                                            sizeof info);
  DWORD error = GetLastError();
  CloseHandle(entry);
  if (!known) return failed(error);
  bool folder = info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  bool surrogate = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                   IsReparseTagNameSurrogate(info.ReparseTag);
  return folder || surrogate ? failed(ERROR_ACCESS_DENIED) : succeeded(0);
}

}  // namespace platform::win32
