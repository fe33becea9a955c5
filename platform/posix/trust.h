// What may be trusted in a folder that others may write: links, owners and
// modes. The program and kvcmd both ask here and decide nothing of the kind
// for themselves, and every answer is given on what was opened (its status
// taken through a descriptor), never on a path that someone could change
// between the look and the use.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::posix {

// A file reached through a link may be read only when the link's owner owns
// the file, so that nobody can lead a run to a file of someone else's; a
// file reached by its own name may. A link of root's earns no more trust:
// whoever may write its folder can move it there from anywhere in that
// folder, so only the file's owner vouching for the link counts.
bool may_read_through(std::optional<uid_t> link_owner, uid_t file_owner);

// A file reached through a link may be replaced by a copy only when the
// link, the file and the copy's source have one owner: else the copy would
// put one user's bytes, or a file of root's making, wherever another user's
// link leads, outside the folder too.
bool may_write_through(std::optional<uid_t> link_owner, uid_t file_owner,
                       uid_t source_owner);

// The program file at the absolute path, opened (O_PATH, closed on exec)
// only when nobody but root and the runner could have put it there, as ssh
// trusts its files: every folder from the root down and the file itself
// are root's or the runner's and writable by nobody else (a sticky folder
// of root's, such as /tmp, may be writable by all), and it is a regular
// file. Each folder is opened from the one above without following a
// link. fd is -1 when the file is not trusted, and refusal then names the
// folder or file that failed and why ("/srv/kv may be written by its
// group").
struct TrustedFile {
  int fd = -1;
  std::string refusal;
};
TrustedFile open_trusted(const std::string& path);

}  // namespace platform::posix
