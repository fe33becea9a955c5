#include "platform/posix/kvcmd/places.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/case_blind_path.h"
#include "platform/posix/no_links.h"

namespace kvcmd {
namespace {

using platform::posix::folder_of;
using platform::posix::name_of;

// What stands at the name, a link not followed: 0, ENOENT when nothing
// does, or the errno of the failure. A link's owner and its text are read
// through one descriptor of the link, so they belong together.
int look_at(int folder, const std::string& name, struct stat& info,
            std::string* link_text) {
  Descriptor entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.is_open()) return errno;
  if (fstat(entry.get(), &info) != 0) return errno;
  if (!S_ISLNK(info.st_mode) || !link_text) return 0;
  char text[PATH_MAX];
  ssize_t length = readlinkat(entry.get(), "", text, sizeof text);
  if (length < 0) return errno;
  link_text->assign(text, static_cast<std::size_t>(length));
  return 0;
}

// The folder, opened from the descriptor without following a link on the
// way; a link is refused (EACCES). The descriptor, or -1 with errno set.
int open_folder_from(int from, const std::string& folder) {
  int fd = platform::posix::open_without_links(
      from, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) errno = EACCES;
  return fd;
}

// Moves the place to where the link that stands in its folder points: the
// folder parts of the link's text are opened from the link's own folder and
// the file at its end is looked at, none of them through a further link.
int follow(const std::string& text, uid_t link_owner, Place& place) {
  Descriptor pointed(open_folder_from(place.folder.get(), folder_of(text)));
  if (!pointed.is_open()) return errno;
  std::string name = name_of(text);
  struct stat info;
  int error = look_at(pointed.get(), name, info, nullptr);
  if (error && error != ENOENT) return error;
  place.folder = std::move(pointed);
  place.name = name;
  place.file = error ? std::nullopt : std::optional<struct stat>(info);
  place.link_owner = link_owner;
  return 0;
}

// The place of the name itself, and a link's text.
int look_up(const std::string& path, Place& place, std::string& link_text) {
  place.folder = Descriptor(open_folder(folder_of(path)));
  if (!place.folder.is_open()) return errno;
  place.name = name_of(path);
  struct stat info;
  int error = look_at(place.folder.get(), place.name, info, &link_text);
  if (error) return error == ENOENT ? 0 : error;
  place.file = info;
  return 0;
}

}  // namespace

int open_folder(const std::string& folder) {
  return open_folder_from(AT_FDCWD, folder);
}

int locate_name(const std::string& path, Place& place) {
  std::string ignored;
  return look_up(path, place, ignored);
}

int locate(const std::string& path, Place& place) {
  std::string link_text;
  if (int error = look_up(path, place, link_text)) return error;
  if (!place.file || !S_ISLNK(place.file->st_mode)) return 0;
  return follow(link_text, place.file->st_uid, place);
}

}  // namespace kvcmd
