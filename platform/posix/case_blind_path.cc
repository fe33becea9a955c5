#include "platform/posix/case_blind_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_names.h"

namespace platform::posix {
namespace {

// The file system is the one drive C:, so "c:" in front of a name adds
// nothing to it.
constexpr char kOnlyDrive = 'c';

// The entry of the listing that matches the component without regard to
// case: its name, empty when there is none, or the failure.
DiskPath find_in_listing(Listing dir, std::string_view component) {
  if (!dir) {
    // A folder on the way that is gone, or is a file, leaves the path not
    // found (ENOTDIR is how POSIX says so). Taking the name as written
    // instead would make a second spelling of a file that is there.
    return {{}, errno == ENOENT ? ENOTDIR : errno};
  }
  DiskPath match;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) return errno ? DiskPath{{}, errno} : match;
    if (!same_but_case(entry->d_name, component)) continue;
    if (!match.path.empty()) return {{}, EACCES, true};
    match.path = entry->d_name;
  }
}

DiskPath find_case_blind(const std::string& folder,
                         std::string_view component) {
  return find_in_listing(
      Listing(opendir(folder.empty() ? "." : folder.c_str()), closedir),
      component);
}

// Where the lookup of a relative name starts: the folder, with a slash.
std::string start_of(std::string_view name, std::string_view folder) {
  if (folder.empty() || (!name.empty() && is_separator(name[0]))) return {};
  std::string start(folder);
  if (start.back() != '/') start += '/';
  return start;
}

}  // namespace

DiskPath find_on_disk(std::string_view name, std::string_view folder) {
  if (has_drive(name) && ascii_lower(name[0]) == kOnlyDrive)
    name.remove_prefix(2);
  std::string path = start_of(name, folder);
  bool found = true;
  bool first = true;
  for (std::string_view component : components(name)) {
    if (!first) path += '/';
    first = false;
    bool named = !component.empty() && component != "." && component != "..";
    if (found && named) {
      DiskPath match = find_case_blind(path, component);
      if (match.error) return match;
      found = !match.path.empty();
      if (found) {
        path += match.path;
        continue;
      }
    }
    path += component;
  }
  return {path};
}

Listing listing_of(int folder_fd) {
  int listed = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
  if (listed >= 0 && !dir) close(listed);
  return Listing(dir, closedir);
}

DiskPath find_in_folder(int folder_fd, std::string_view name) {
  DiskPath match = find_in_listing(listing_of(folder_fd), name);
  if (!match.error && match.path.empty()) match.path = name;
  return match;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

bool parent_folder_exists(const std::string& on_disk_path) {
  std::size_t slash = on_disk_path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string folder = on_disk_path.substr(0, slash == 0 ? 1 : slash);
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform::posix
