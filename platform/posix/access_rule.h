// Who may use a file, held against the configuration, judged by who can get
// in rather than bit by bit.
#pragma once

#include <sys/stat.h>

namespace platform::posix {

// The file's group and others bits cut so that nobody gets further into the
// file than into the configuration. Where the file's group is the
// configuration's, that group keeps at most the configuration's group bits;
// where not, the file's group and everyone else may each be in the
// configuration's group or not, so they keep at most what it gives both its
// group and everyone else. The owner's bits stay.
inline mode_t within_reach_of(mode_t mode, gid_t group,
                              const struct stat& configuration) {
  mode_t group_bits = (configuration.st_mode >> 3) & 07;
  mode_t other_bits = configuration.st_mode & 07;
  if (group != configuration.st_gid)
    group_bits = other_bits = group_bits & other_bits;
  return (mode & ~mode_t{077}) | (mode & (group_bits << 3)) |
         (mode & other_bits);
}

}  // namespace platform::posix
