#include "platform/posix/kvcmd/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/kvcmd/output.h"
#include "platform/posix/kvcmd/places.h"
#include "platform/posix/kvcmd/replacement.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/posix/case_blind_path.h"
#include "platform/posix/read_only.h"
#include "platform/posix/trust.h"

namespace kvcmd {
namespace {

using platform::posix::DiskPath;
using platform::posix::find_on_disk;
using platform::posix::is_read_only;
using platform::posix::may_read_through;
using platform::posix::may_write_through;

// The message for a name that the lookup could not resolve.
std::string lookup_failure(const DiskPath& where, const std::string& typed) {
  if (where.ambiguous)
    return std::string(kAccessDenied) + " - " + typed +
           " matches more than one file";
  return std::string(reason(where.error));
}

// A copy's source: a regular file no longer than DOS knows, opened so that
// a FIFO does not block and a terminal does not become this process's; a
// longer one, sparse as it may be, would fill the disk. 0, or the errno of
// the failure.
int open_source(const Place& place, Descriptor& source, struct stat& info) {
  if (!place.file) return ENOENT;
  if (!S_ISREG(place.file->st_mode)) return EACCES;
  source = Descriptor(openat(place.folder.get(), place.name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                 O_CLOEXEC));
  if (!source.is_open()) return errno;
  if (fstat(source.get(), &info) != 0) return errno;
  bool usable = S_ISREG(info.st_mode) &&
                info.st_size <= platform::kLongestFile &&
                may_read_through(place.link_owner, info.st_uid);
  return usable ? 0 : EACCES;
}

// Empty when the copy may replace what stands at the target, else the
// message. Only a file is replaced: a copy never goes into a folder of the
// target's name, where whoever made the folder chose the new file's
// neighbours and its inherited rights. A target that a link led to must be
// there, and the link may lead the copy's bytes only to a file of the
// source's owner.
std::string refusal_of(const Place& target, const struct stat& source) {
  if (!target.file)
    return target.link_owner ? std::string(kAccessDenied) : std::string();
  const struct stat& file = *target.file;
  if (!S_ISREG(file.st_mode) ||
      !may_write_through(target.link_owner, file.st_uid, source.st_uid))
    return std::string(kAccessDenied);
  if (file.st_dev == source.st_dev && file.st_ino == source.st_ino)
    return "File cannot be copied onto itself";
  if (is_read_only(file)) return std::string(kAccessDenied);
  return {};
}

// Empty, or the message of the failure.
std::string copy_open_file(int source, const struct stat& source_info,
                           const std::string& typed_target) {
  DiskPath where = find_on_disk(typed_target);
  if (where.error) return lookup_failure(where, typed_target);
  Place target;
  if (int error = locate(where.path, target)) return std::string(reason(error));
  if (std::string refused = refusal_of(target, source_info); !refused.empty())
    return refused;
  if (int error = replace_with_copy(source, source_info, target))
    return std::string(reason(error));
  return {};
}

// The file that a command's output goes to, opened for writing: only a
// regular file of the folder that is not a link, so that the output never
// lands outside it nor waits for a FIFO's reader. 0, or the errno of the
// failure.
int open_output_file(const std::string& path, bool append, Descriptor& file) {
  Place place;
  if (int error = locate_name(path, place)) return error;
  if (place.file &&
      (!S_ISREG(place.file->st_mode) || is_read_only(*place.file)))
    return EACCES;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
              O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  file = Descriptor(openat(place.folder.get(), place.name.c_str(), flags, 0666));
  if (!file.is_open()) return errno;
  struct stat info;
  if (fstat(file.get(), &info) != 0) return errno;
  return S_ISREG(info.st_mode) ? 0 : EACCES;
}

void say_files_copied(int count) {
  say("        " + std::to_string(count) + " file(s) copied.");
}

bool copy_failed(const std::string& message) {
  say(message);
  say_files_copied(0);
  return false;
}

}  // namespace

bool copy_command(std::span<const std::string> arguments) {
  const std::string& typed_source = arguments[0];
  DiskPath source_path = find_on_disk(typed_source);
  if (source_path.error)
    return copy_failed(lookup_failure(source_path, typed_source));
  Place place;
  Descriptor source;
  struct stat source_info;
  int error = locate(source_path.path, place);
  if (!error) error = open_source(place, source, source_info);
  if (error)
    return copy_failed(error == ENOENT && place.folder.is_open()
                           ? "File not found - " + typed_source
                           : std::string(reason(error)));
  std::string failure =
      copy_open_file(source.get(), source_info, arguments[1]);
  if (!failure.empty()) return copy_failed(failure);
  say_files_copied(1);
  return true;
}

// The name is removed, a link itself and never what it points to.
bool delete_command(std::span<const std::string> arguments) {
  const std::string& typed = arguments[0];
  DiskPath where = find_on_disk(typed);
  Place place;
  std::string failure;
  if (where.error)
    failure = lookup_failure(where, typed);
  else if (int error = locate_name(where.path, place))
    failure = reason(error);
  else if (!place.file)
    failure = "Could Not Find " + typed;
  else if (is_read_only(*place.file))
    failure = kAccessDenied;
  else if (unlinkat(place.folder.get(), place.name.c_str(), 0) != 0)
    failure = reason(errno);
  if (failure.empty()) return true;
  say(failure);
  return false;
}

bool redirect_output(const Redirection& redirection) {
  const std::string& name = redirection.target;
  if (platform::same_but_case(name, "nul") ||
      platform::same_but_case(name, "nul:")) {
    mute();
    return true;
  }
  DiskPath where = find_on_disk(name);
  if (where.error) {
    say(lookup_failure(where, name));
    return false;
  }
  Descriptor file;
  if (int error = open_output_file(where.path, redirection.append, file)) {
    say(reason(error));
    return false;
  }
  dup2(file.get(), STDOUT_FILENO);
  return true;
}

}  // namespace kvcmd
