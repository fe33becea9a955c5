// File services: DOS handles stand for Windows handles. Windows finds names
// without regard to case and refuses to write a read-only file by itself.
#include <algorithm>
#include <climits>

#include "platform/dos_names.h"
#include "platform/win32/dos_errors.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_dos.h"

namespace platform::win32 {
namespace {

constexpr int kFirstFileHandle = 5;

// A full Windows path starts with its drive, "C:", unless it is a network
// path.
bool starts_with_drive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' && path[0] < 0x80 &&
         has_drive(utf8(path.substr(0, 2)));
}

DWORD desired_access(Access access) {
  switch (access) {
    case Access::kRead:
      return GENERIC_READ;
    case Access::kWrite:
      return GENERIC_WRITE;
    case Access::kReadWrite:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

}  // namespace

Win32Dos::Win32Dos(std::string folder)
    : folder_(std::move(folder)),
      handles_{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
               GetStdHandle(STD_ERROR_HANDLE)} {
  handles_.resize(kFirstFileHandle, INVALID_HANDLE_VALUE);
}

// The folder stands in for the current directory of its drive: a name on
// that drive, relative or from its root, is taken from there.
std::wstring Win32Dos::path_of(std::string_view name) const {
  if (folder_.empty()) return wide(name);
  std::wstring folder = full_folder();
  std::string drive = starts_with_drive(folder)
                          ? utf8(std::wstring_view(folder).substr(0, 2))
                          : std::string();
  if (has_drive(name)) {
    if (!same_but_case(name.substr(0, 2), drive)) return wide(name);
    name.remove_prefix(2);
  }
  if (!name.empty() && is_separator(name.front())) return wide(drive) + wide(name);
  return folder + L"\\" + wide(name);
}

std::wstring Win32Dos::full_folder() const {
  std::wstring folder = folder_.empty() ? L"." : wide(folder_);
  std::wstring full(kLongestPath, L'\0');
  DWORD length = GetFullPathNameW(folder.c_str(), kLongestPath, full.data(),
                                  nullptr);
  full.resize(length < kLongestPath ? length : 0);
  return full;
}

HANDLE Win32Dos::handle_of(int handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size())
    return INVALID_HANDLE_VALUE;
  return handles_[handle];
}

// The sharing of DOS compatibility mode: others may read and write the file
// while it is open. Only a file on disk opens (a folder does not open
// without being asked for as one); a device or a pipe is refused. The
// handle is never inherited by a command.
DosReply Win32Dos::open_path(std::string_view name, DWORD access,
                             DWORD disposition) {
  HANDLE file = CreateFileW(path_of(name).c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(GetLastError());
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return failed(ERROR_ACCESS_DENIED);
  }
  auto free = std::find(handles_.begin() + kFirstFileHandle, handles_.end(),
                        INVALID_HANDLE_VALUE);
  if (free != handles_.end()) {
    *free = file;
    return succeeded(free - handles_.begin());
  }
  handles_.push_back(file);
  return succeeded(static_cast<std::int64_t>(handles_.size() - 1));
}

DosReply Win32Dos::open_file(std::string_view name, Access access) {
  return open_path(name, desired_access(access), OPEN_EXISTING);
}

DosReply Win32Dos::create_new_file(std::string_view name) {
  return open_path(name, GENERIC_WRITE, CREATE_NEW);
}

DosReply Win32Dos::close_handle(int handle) {
  HANDLE file = handle_of(handle);
  if (file == INVALID_HANDLE_VALUE) return failed(ERROR_INVALID_HANDLE);
  handles_[handle] = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) return failed(GetLastError());
  return succeeded(0);
}

// The writing end of a pipe closed is the end of what it gives.
DosReply Win32Dos::read_handle(int handle, char* buffer, std::size_t count) {
  HANDLE file = handle_of(handle);
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
  if (!ReadFile(file, buffer, wanted, &got, nullptr)) {
    DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
      return failed(error, file);
  }
  return succeeded(got);
}

// A full disk is a short count, not a failure. Cutting a device (a printer,
// NUL) cuts nothing, as on DOS.
DosReply Win32Dos::write_handle(int handle, const char* bytes,
                                std::size_t count) {
  HANDLE file = handle_of(handle);
  if (count == 0) {
    if (GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file))
      return failed(GetLastError(), file);
    return succeeded(0);
  }
  std::size_t done = 0;
  while (done < count) {
    DWORD put = 0;
    DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(count - done, MAXDWORD));
    if (!WriteFile(file, bytes + done, wanted, &put, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;
      return failed(error, file);
    }
    if (put == 0) break;
    done += put;
  }
  return succeeded(static_cast<std::int64_t>(done));
}

DosReply Win32Dos::move_file_pointer(int handle, std::int64_t offset,
                                     SeekFrom from) {
  constexpr DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  HANDLE file = handle_of(handle);
  if (!SetFilePointerEx(file, distance, &position,
                        kMethod[static_cast<int>(from)]))
    return failed(GetLastError(), file);
  return succeeded(position.QuadPart);
}

// The drive of the folder; C: for a folder without a drive letter.
int Win32Dos::current_drive() {
  std::wstring folder = full_folder();
  if (starts_with_drive(folder))
    return ascii_upper(static_cast<char>(folder[0])) - 'A';
  return 2;
}

std::string Win32Dos::current_directory() {
  std::wstring folder = full_folder();
  std::size_t start = starts_with_drive(folder) && folder.size() >= 3 ? 3 : 0;
  std::string directory = utf8(std::wstring_view(folder).substr(start));
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

// The attributes of a link are its own: one that leads nowhere is there.
DosReply Win32Dos::look_up_name(std::string_view name) {
  if (GetFileAttributesW(path_of(name).c_str()) != INVALID_FILE_ATTRIBUTES)
    return succeeded(1);
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? succeeded(0) : failed(error);
}

std::size_t Win32Dos::max_path_length() { return kLongestPath; }

DosReply Win32Dos::device_info(int handle) {
  HANDLE file = handle_of(handle);
  if (file == INVALID_HANDLE_VALUE || file == nullptr)
    return failed(ERROR_INVALID_HANDLE);
  DWORD type = GetFileType(file);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
    return failed(GetLastError(), file);
  std::int64_t bits = 0;
  DWORD mode;
  if (type == FILE_TYPE_CHAR) bits |= kDeviceIsCharacterDevice;
  if (GetConsoleMode(file, &mode))
    bits |= kDeviceConsoleInput | kDeviceConsoleOutput;
  return succeeded(bits);
}

bool Win32Dos::is_read_only(int handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle_of(handle), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace platform::win32
