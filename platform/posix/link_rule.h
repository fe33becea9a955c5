// Links in a folder that others may write.
#pragma once

#include <sys/types.h>

#include <optional>

namespace platform::posix {

// A file reached through a link may be used only when the link's owner owns
// the file, so that nobody can lead a run to a file of someone else's; a
// file reached by its own name may. A link of root's earns no more trust:
// whoever may write its folder can move it there from anywhere in that
// folder, so only the file's owner vouching for the link counts.
inline bool link_rule_allows(std::optional<uid_t> link_owner,
                             uid_t file_owner) {
  return !link_owner || *link_owner == file_owner;
}

}  // namespace platform::posix
