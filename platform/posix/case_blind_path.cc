#include "platform/posix/case_blind_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace platform::posix {
namespace {

// The file system is the one drive C:, so "c:" in front of a name adds
// nothing to it.
constexpr char kOnlyDrive = 'c';

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return fold(x) == fold(y); });
}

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

}  // namespace

std::string find_on_disk(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && fold(name[0]) == kOnlyDrive)
    name.remove_prefix(2);
  std::string path;
  bool found = true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(start, end - start);
    std::string base = path;
    if (found && !component.empty() && component != "." && component != "..") {
      std::string exact = base + std::string(component);
      if (!exists(exact)) {
        std::string other = find_case_blind(base, component);
        if (other.empty()) {
          found = false;
        } else {
          component = {};
          path += other;
        }
      }
    }
    path += component;
    if (end == name.size()) break;
    path += '/';
    start = end + 1;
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
