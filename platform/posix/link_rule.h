// Links in a folder that others may write.
#pragma once

#include <sys/types.h>

#include <optional>

namespace platform::posix {

// A file reached through a link may be used only when root owns the link
// or the link's owner owns the file, so that nobody can lead a run to a
// file of someone else's; a file reached by its own name may.
inline bool link_rule_allows(std::optional<uid_t> link_owner,
                             uid_t file_owner) {
  return !link_owner || *link_owner == 0 || *link_owner == file_owner;
}

}  // namespace platform::posix
