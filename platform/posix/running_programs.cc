// The programs that run from the folder, found in /proc. A program runs
// from the folder when the file it runs is a file of the folder: the
// device and inode of the running file, which the kernel gives whatever
// has become of its name since, against those of the folder's file of the
// name that the kernel recorded for it, a name listed through the folder's
// descriptor. A file that was deleted while it runs (a
// server's binary that an update replaced) counts when the folder that its
// recorded path names is this folder, opened without following a link, so
// that nobody can lead the program to this folder through a link of their
// own. A Windows program run under Wine has Wine's loader for its
// executable; its own file is the one that its command line names, as
// Wine maps it. The link to another user's executable, like that process's
// mappings, opens only with ptrace access to the process, so that process
// is passed over, unless the program runs as root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/posix/case_blind_path.h"
#include "platform/posix/no_links.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

namespace platform::posix {
namespace {

// What the kernel adds to the recorded path of a file that was deleted.
constexpr std::string_view kDeleted = " (deleted)";

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool is_process_id(std::string_view name) {
  return !name.empty() &&
         name.find_first_not_of("0123456789") == std::string_view::npos;
}

// The text of a link of /proc; empty when it does not show.
std::string text_of(const std::string& link) {
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// The bytes of a file of /proc; empty when it cannot be read.
std::string contents_of(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = retry_on_interrupt(
              [&] { return read(fd, buffer, sizeof buffer); })) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

// The path without the kernel's mark of a deleted file.
std::string_view unmarked(std::string_view path) {
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return path;
}

// The names under which Wine's loader runs, 64-bit and 32-bit, with the
// preloader that reserves the Windows address space first.
bool is_wine_loader(const std::string& executable) {
  static constexpr std::string_view kLoaders[] = {
      "wine64", "wine", "wine64-preloader", "wine-preloader"};
  const std::string name = name_of(executable);
  for (std::string_view loader : kLoaders)
    if (name == loader) return true;
  return false;
}

// One line of /proc/PID/maps: "START-END PERMS OFFSET DEV INODE   PATH".
struct Mapping {
  std::string range;
  ino_t inode = 0;
  std::string path;
};

Mapping mapping_of(std::string_view line) {
  Mapping mapping;
  mapping.range = line.substr(0, line.find(' '));
  std::size_t field = 0;
  for (int skipped = 0; skipped < 4 && field != std::string_view::npos;
       ++skipped)
    field = line.find(' ', field + 1);
  if (field != std::string_view::npos)
    mapping.inode = std::strtoull(std::string(line.substr(field + 1)).c_str(),
                                  nullptr, 10);
  std::size_t path = line.find('/');
  if (path != std::string_view::npos) mapping.path = line.substr(path);
  return mapping;
}

// The mapped file, through the process's link to it. Linux lets only a
// runner with CAP_CHECKPOINT_RESTORE (root) follow that link; any other
// runner sees its own processes alone, and takes the file at the
// mapping's path when it is the inode mapped.
std::optional<FileIdentity> identity_of_mapping(const std::string& process,
                                                const Mapping& mapping) {
  if (auto mapped = identity_of("/proc/" + process + "/map_files/" +
                                mapping.range))
    return mapped;
  auto named = identity_of(mapping.path);
  if (named && named->inode == mapping.inode) return named;
  return std::nullopt;
}

// The mapping of the Windows program that a process of Wine's loader
// runs; its path is empty when none is found. Wine gives the process the
// Windows command line, which names the program as it was started
// (Rune.exe, System/Rune.exe, Z:\Games\Rune\System\Rune, a drive of the
// Wine prefix: C:\Games\...), and maps the program's image from its file:
// that file is the mapping of the name (with or without ".exe", in any
// case, as Wine finds it), whatever drive or folder the command line took
// to it.
Mapping windows_program_of(const std::string& process) {
  const std::string command_line = contents_of("/proc/" + process + "/cmdline");
  std::string_view program(command_line.c_str());
  program.remove_prefix(program.find_last_of("\\/") + 1);
  if (program.empty()) return {};
  const std::string with_ending = std::string(program) + ".exe";
  const std::string maps = contents_of("/proc/" + process + "/maps");
  for (std::size_t start = 0, end; start < maps.size(); start = end + 1) {
    end = std::min(maps.find('\n', start), maps.size());
    Mapping mapping =
        mapping_of(std::string_view(maps).substr(start, end - start));
    std::string name = name_of(std::string(unmarked(mapping.path)));
    if (!mapping.path.empty() &&
        (same_but_case(name, program) || same_but_case(name, with_ending)))
      return mapping;
  }
  return {};
}

class Search {
 public:
  Search(int folder, const FileIdentity& identity)
      : folder_(folder), identity_(identity) {}

  // The name under which the process's program runs from the folder;
  // empty when it does not, or when it is the program's own file.
  std::string name_of_running(const std::string& process) {
    const std::string link = "/proc/" + process + "/exe";
    std::string executable = text_of(link);
    if (!is_wine_loader(executable))
      return counted(executable, [&] { return identity_of(link); });
    Mapping mapping = windows_program_of(process);
    return counted(mapping.path,
                   [&] { return identity_of_mapping(process, mapping); });
  }

 private:
  // The name of the running file at the recorded path when it counts.
  // Most processes run programs from elsewhere, so only a file recorded
  // under a name of the folder, or one deleted from a folder of that path,
  // is looked at further: its identity, taken only then, must be that of
  // the folder's file of the name.
  template <class Identity>
  std::string counted(const std::string& recorded, Identity identity_now) {
    if (recorded.empty()) return {};
    const std::string path(unmarked(recorded));
    const std::string name = name_of(path);
    const bool deleted = recorded.ends_with(kDeleted);
    if (deleted ? !is_the_folder(folder_of(path))
                : !folder_names().contains(name))
      return {};
    std::optional<FileIdentity> running = identity_now();
    if (running && running == own_file_) return {};
    if (deleted) return name;
    return running && is_the_file(name, *running) ? name : std::string();
  }

  // The names in the folder, listed once through its descriptor.
  const std::set<std::string>& folder_names() {
    if (names_) return *names_;
    names_.emplace();
    Listing listing = listing_of(folder_);
    if (!listing) return *names_;
    while (const dirent* entry = readdir(listing.get()))
      names_->insert(entry->d_name);
    return *names_;
  }

  // Whether the folder's file of the name, a link not followed, is the
  // running file.
  bool is_the_file(const std::string& name, const FileIdentity& running) {
    struct stat status;
    return fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode) &&
           FileIdentity{status.st_dev, status.st_ino} == running;
  }

  // Whether the folder at the path, opened from the root through no link,
  // is the folder; most deleted files share a few folders, and each is
  // looked at once.
  bool is_the_folder(const std::string& path) {
    auto [known, is_new] = recorded_folders_.try_emplace(path);
    if (!is_new) return known->second;
    int fd = open_without_links(AT_FDCWD, path.c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    known->second = fd >= 0 && fstat(fd, &status) == 0 &&
                    FileIdentity{status.st_dev, status.st_ino} == identity_;
    if (fd >= 0) close(fd);
    return known->second;
  }

  int folder_;
  FileIdentity identity_;
  std::optional<FileIdentity> own_file_ = identity_of("/proc/self/exe");
  std::optional<std::set<std::string>> names_;
  std::map<std::string, bool> recorded_folders_;
};

}  // namespace

// The folder is the one that the lock holds.
std::string PosixDos::program_running_here() {
  struct stat status;
  if (open_folder() != 0 || fstat(folder_fd_, &status) != 0) return {};
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return {};
  Search search(folder_fd_, {status.st_dev, status.st_ino});
  std::string found;
  for (const dirent* entry; found.empty() && (entry = readdir(processes));)
    if (is_process_id(entry->d_name))
      found = search.name_of_running(entry->d_name);
  closedir(processes);
  return found;
}

}  // namespace platform::posix
