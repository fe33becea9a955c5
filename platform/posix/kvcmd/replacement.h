// A copy that never leaves a torn file: written to a new file of its own
// in the target's folder, flushed, and renamed over the target.
#pragma once

#include <sys/stat.h>

#include "platform/posix/kvcmd/places.h"

namespace kvcmd {

// The permission bits of the copy: a replaced file's bits, else the
// source's under the umask, and never more open than the source's, whoever
// owned the replaced file, judged by who can get in: a copy in another
// group than the source's gives its group and everyone else at most what
// the source gives both its group and everyone else. Setuid, setgid and
// sticky bits are never kept.
mode_t copy_mode(const struct stat& source, const struct stat* replaced,
                 const struct stat& copy);

// Writes the bytes of source to a new file in the target's folder, gives
// it its owner (as root, the source's owner and group) and its bits, and
// renames it to the target's name, which then holds that file or the copy
// failed; the rename is on disk before the copy counts as done. First the
// runner's own new files that an earlier copy left in the folder are
// removed. 0, or the errno of the failure; then the new file is gone.
int replace_with_copy(int source, const struct stat& source_info,
                      const Place& target);

}  // namespace kvcmd
