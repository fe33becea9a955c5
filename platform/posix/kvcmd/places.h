// Where a name stands, held open: the commands work on a folder descriptor
// and a name in it, so that nobody who renames a folder or plants a link
// while they work can send them elsewhere.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/posix/kvcmd/descriptor.h"

namespace kvcmd {

struct Place {
  Descriptor folder;  // opened without following a link on the way
  std::string name;   // one name in it
  // What stands there, a link not followed; none when nothing does.
  std::optional<struct stat> file;
  // The owner of the link that led here, when one did.
  std::optional<uid_t> link_owner;
};

// The folder, opened without following any link on its path: a link is
// refused (EACCES). The descriptor, or -1 with errno set.
int open_folder(const std::string& folder);

// The place of the path, a link at its end not followed. 0, or the errno
// of the failure.
int locate_name(const std::string& path, Place& place);

// The place of the path. A link at its end is followed once: the place is
// then where it points (which may be missing, or a link again), its folder
// opened from the link's own without following a link on the way. 0, or
// the errno of the failure.
int locate(const std::string& path, Place& place);

}  // namespace kvcmd
