// The programs that run from the folder, found in /proc: the folder of each
// process's executable file against the folder, by device and inode. The
// link to another user's executable opens only with ptrace access to the
// process, so that process is passed over, unless the program runs as root.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <optional>
#include <string_view>

#include "platform/posix/case_blind_path.h"
#include "platform/posix/posix_dos.h"

namespace platform::posix {
namespace {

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

// The path of the process's executable file, which the kernel gives from
// the root; empty when it does not show.
std::string executable_of(const std::string& process_link) {
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink(process_link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

struct Search {
  FileIdentity folder;
  std::optional<FileIdentity> own_file;
  // Whether each folder met so far is the folder: most processes share a
  // few folders, and each is looked at once.
  std::map<std::string, bool> is_the_folder;
};

// The file name of the process's executable when it counts: it lies in the
// folder and is not the program's own file; empty otherwise.
std::string counted_program(Search& search, const std::string& process) {
  std::string link = "/proc/" + process + "/exe";
  std::string executable = executable_of(link);
  if (executable.empty()) return {};
  std::string folder = folder_of(executable);
  auto [known, is_new] = search.is_the_folder.try_emplace(folder);
  if (is_new) known->second = identity_of(folder) == search.folder;
  if (!known->second) return {};
  if (identity_of(link) == search.own_file) return {};
  return name_of(executable);
}

}  // namespace

// The folder is the one that the lock holds.
std::string PosixDos::program_running_here() {
  struct stat status;
  if (open_folder() != 0 || fstat(folder_fd_, &status) != 0) return {};
  const FileIdentity folder{status.st_dev, status.st_ino};
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return {};
  Search search{folder, identity_of("/proc/self/exe"), {}};
  std::string found;
  for (const dirent* entry; found.empty() && (entry = readdir(processes));)
    if (is_process_id(entry->d_name))
      found = counted_program(search, entry->d_name);
  closedir(processes);
  return found;
}

}  // namespace platform::posix
