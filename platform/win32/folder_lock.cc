// The folder lock: a mutex named after the folder, which leaves no file
// behind and is given up when the program ends. The name comes from the
// folder's final path, so every spelling of the folder (8.3 names, subst
// drives, junctions) takes the same lock; it is a hash of that path
// folded to capitals, since a whole path does not fit into a mutex name.
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/win32/dos_errors.h"
#include "platform/win32/win32_dos.h"

namespace platform::win32 {
namespace {

// 64-bit FNV-1a over the UTF-16 units of the path.
std::uint64_t path_hash(std::wstring_view path) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (wchar_t unit : path) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 0x100000001b3;
  }
  return hash;
}

// The folder's final path in capitals, or empty with the error.
std::wstring final_folder_path(const std::wstring& folder, DWORD& error) {
  HANDLE handle = CreateFileW(
      folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder that is missing is a path that is not found.
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
    return {};
  }
  std::wstring path(kLongestPath, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), kLongestPath,
                                           FILE_NAME_NORMALIZED);
  error = length == 0 || length >= kLongestPath ? GetLastError() : 0;
  CloseHandle(handle);
  path.resize(error ? 0 : length);
  CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

std::wstring mutex_name(std::wstring_view final_path) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\kv_inst2-folder-%016llx",
                static_cast<unsigned long long>(path_hash(final_path)));
  return name;
}

}  // namespace

Win32Dos::~Win32Dos() {
  unlock_folder();
  if (folder_mutex_) CloseHandle(folder_mutex_);
}

// A mutex whose last owner ended without giving it up is taken all the
// same: that program is gone.
DosReply Win32Dos::lock_folder(std::chrono::milliseconds longest_wait) {
  if (!folder_mutex_) {
    DWORD error = 0;
    std::wstring path = final_folder_path(full_folder(), error);
    if (error) return failed(error);
    folder_mutex_ = CreateMutexW(nullptr, FALSE, mutex_name(path).c_str());
    if (!folder_mutex_) return failed(GetLastError());
  }
  DWORD waited = WaitForSingleObject(
      folder_mutex_, static_cast<DWORD>(longest_wait.count()));
  if (waited == WAIT_TIMEOUT) return failed(ERROR_SHARING_VIOLATION);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
    return failed(GetLastError());
  folder_locked_ = true;
  return succeeded(0);
}

void Win32Dos::unlock_folder() {
  if (!folder_locked_) return;
  ReleaseMutex(folder_mutex_);
  folder_locked_ = false;
}

}  // namespace platform::win32
