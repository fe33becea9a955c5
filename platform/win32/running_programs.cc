// The programs that run from the folder, from a snapshot of the system's
// processes: the folder of each one's image file against the folder, by
// volume serial number and file ID, so that 8.3 names, subst drives,
// junctions and mapped drives compare right. A process that does not let
// its image name be read is passed over.
#include "platform/win32/win32_dos.h"
// After windows.h, on which it builds.
#include <tlhelp32.h>

#include "platform/win32/wide.h"

namespace platform::win32 {
namespace {

// A file's identity, when it could be told.
struct FileIdentity {
  bool known = false;
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};

// Two files known to be one.
bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume &&
         a.index_high == b.index_high && a.index_low == b.index_low;
}

// A folder opens only with backup semantics; asking for no access at all
// opens a running program's file too.
FileIdentity identity_of(const std::wstring& path) {
  HANDLE file = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(file, &information);
  CloseHandle(file);
  if (!known) return {};
  return {true, information.dwVolumeSerialNumber, information.nFileIndexHigh,
          information.nFileIndexLow};
}

// The full path of the process's image file; empty when it does not show.
std::wstring image_of(DWORD process_id) {
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return {};
  std::wstring path(kLongestPath, L'\0');
  DWORD length = kLongestPath;
  bool known = QueryFullProcessImageNameW(process, 0, path.data(), &length);
  CloseHandle(process);
  path.resize(known ? length : 0);
  return path;
}

struct Search {
  FileIdentity folder;
  FileIdentity own_file;
};

// The file name of the process's image when it counts: it lies in the
// folder and is not the program's own file; empty otherwise.
std::string counted_program(const Search& search, DWORD process_id) {
  std::wstring image = image_of(process_id);
  std::size_t backslash = image.rfind(L'\\');
  if (backslash == std::wstring::npos) return {};
  if (!same_file(identity_of(image.substr(0, backslash + 1)), search.folder))
    return {};
  if (same_file(identity_of(image), search.own_file)) return {};
  return utf8(std::wstring_view(image).substr(backslash + 1));
}

}  // namespace

std::string Win32Dos::program_running_here() {
  FileIdentity folder = identity_of(full_folder());
  if (!folder.known) return {};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  Search search{folder, identity_of(image_of(GetCurrentProcessId()))};
  std::string found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found.empty();
       more = Process32NextW(snapshot, &entry))
    found = counted_program(search, entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

}  // namespace platform::win32
