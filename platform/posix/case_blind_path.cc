#include "platform/posix/case_blind_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "platform/dos_names.h"

namespace platform::posix {
namespace {

// The file system is the one drive C:, so "c:" in front of a name adds
// nothing to it.
constexpr char kOnlyDrive = 'c';

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of folder that matches component without regard to case, or
// an empty string. Entries are taken in name order, so the choice between
// two entries that differ only in case does not depend on the directory.
std::string find_case_blind(const std::string& folder,
                            std::string_view component) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(
      opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (same_but_case(name, component) && (best.empty() || name < best))
      best = name;
  }
  return best;
}

// Where the lookup of a relative name starts: the folder, with a slash.
std::string start_of(std::string_view name, std::string_view folder) {
  if (folder.empty() || (!name.empty() && is_separator(name[0]))) return {};
  std::string start(folder);
  if (start.back() != '/') start += '/';
  return start;
}

}  // namespace

std::string find_on_disk(std::string_view name, std::string_view folder) {
  if (has_drive(name) && ascii_lower(name[0]) == kOnlyDrive)
    name.remove_prefix(2);
  std::string path = start_of(name, folder);
  bool found = true;
  bool first = true;
  for (std::string_view component : components(name)) {
    if (!first) path += '/';
    first = false;
    bool named = !component.empty() && component != "." && component != "..";
    if (found && named && !exists(path + std::string(component))) {
      std::string other = find_case_blind(path, component);
      found = !other.empty();
      if (found) {
        path += other;
        continue;
      }
    }
    path += component;
  }
  return path;
}

bool parent_folder_exists(const std::string& on_disk_path) {
  std::size_t slash = on_disk_path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string folder = on_disk_path.substr(0, slash == 0 ? 1 : slash);
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform::posix
