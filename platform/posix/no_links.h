// Opening a path through which no symbolic link may lead.
#pragma once

namespace platform::posix {

// Opens the path, from the folder's descriptor unless it starts at the
// root, without following a symbolic link anywhere on it: a link in a
// folder part or at its end is refused with ELOOP, so nobody who can make
// links can turn the open elsewhere, before it or while it resolves. The
// descriptor, or -1 with errno.
int open_without_links(int folder, const char* path, int flags);

}  // namespace platform::posix
