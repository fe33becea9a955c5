/*
 * Sets up and inspects real files through streams and std::filesystem. files_in flattens a whole
 * tree into one map by calling folder_names, read_file and itself, so two states of a folder can
 * be compared as maps.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Given for whatever cannot be opened, so for a file without read permission too.
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status looks at the link itself, not at its target.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory iterator gives names in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> files_in(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder_names(folder)) {
    const std::string path = folder + "/" + name;
    if (!fs::is_directory(path)) {
      files[name] = read_file(path);
      continue;
    }
    files[name + "/"] = kFolderEntry;
    // A file c in folder b of folder a ends up as "a/b/c".
    for (const auto& [inner, bytes] : files_in(path))
      files[name + "/" + inner] = bytes;
  }
  return files;
}

void make_read_only(const std::string& path) {
  fs::permissions(path,
                  fs::perms::owner_write | fs::perms::group_write |
                      fs::perms::others_write,
                  fs::perm_options::remove);
}

}  // namespace testing_support
