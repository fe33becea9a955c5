// DOS names on a case-sensitive file system.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::posix {

// Where a DOS name stands on disk, or why that cannot be told.
struct DiskPath {
  std::string path;
  int error = 0;  // errno; 0 when the path is found
  // Two or more entries of one folder match a component (error is EACCES).
  bool ambiguous = false;
};

// The drive C: is the root file system, and a name that does not start at
// the root is taken from the folder (the current directory when it is
// empty). Each component is looked up in its folder without regard to the
// case of the letters A to Z, so every spelling names the same file. A
// component that two entries match is ambiguous, and a folder that cannot
// be listed fails the lookup: neither is guessed at. From the first
// component that is not found on, the name stays as written, so a file
// created under the result gets that name.
DiskPath find_on_disk(std::string_view name, std::string_view folder = {});

// The entry of the folder, given as its descriptor, that matches the name
// (one component) as find_on_disk matches it: its name, or the name as
// written when no entry matches.
DiskPath find_in_folder(int folder_fd, std::string_view name);

// A listing of the folder given as its descriptor, which stays open; none,
// with errno, when the folder cannot be listed.
using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;
Listing listing_of(int folder_fd);

// The folder that holds the path's last component ("." when the path is a
// bare name, "/" at the root) and that component.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// True when the folder that would hold the file of that name exists.
bool parent_folder_exists(const std::string& on_disk_path);

}  // namespace platform::posix
