// Whole files and folders as the tests set them up and check them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The bytes of the file, or "<missing>".
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Whether the name exists, a dangling link too.
bool file_exists(const std::string& path);
// The names in the folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);
// Each file in the folder by name, with its bytes; a folder in it stands
// as "NAME/" with kFolderEntry, and its files as "NAME/FILE".
inline const std::string kFolderEntry = "<folder>";
std::map<std::string, std::string> files_in(const std::string& folder);
// Clears every write permission: the DOS read-only attribute.
void make_read_only(const std::string& path);

}  // namespace testing_support
