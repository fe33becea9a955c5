// DOS names on a case-sensitive file system.
#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// The path under which a DOS name stands on disk. The drive C: is the root
// file system, and a name that does not start at the root is taken from
// the folder (the current directory when it is empty). Each component is
// looked up in its folder: an exact match first, else an entry that
// differs only in the case of the letters A to Z. From the first component
// that is not found on, the name stays as written, so a file created under
// the result gets that name.
std::string find_on_disk(std::string_view name, std::string_view folder = {});

// True when the folder that would hold the file of that name exists.
bool parent_folder_exists(const std::string& on_disk_path);

}  // namespace platform::posix
