// The programs that run from the folder, found in /proc: the folder of each
// process's executable file against the folder, by device and inode. A
// Windows program run under Wine has Wine's loader for its executable; its
// own file is the one that its command line names. The link to another
// user's executable, like that process's mappings, opens only with ptrace
// access to the process, so that process is passed over, unless the
// program runs as root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/posix/case_blind_path.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/retry.h"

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

// The file of the Windows program that a process of Wine's loader runs.
// Wine gives the process the Windows command line, which names the program
// as it was started (Rune.exe, System/Rune.exe, Z:\Games\Rune\System\Rune,
// a drive of the Wine prefix: C:\Games\...), and maps the program's image
// from its file: that file is the mapping of the name (with or without
// ".exe", in any case, as Wine finds it), whatever drive or folder the
// command line took to it.
std::string windows_program_of(const std::string& process) {
  const std::string command_line = contents_of("/proc/" + process + "/cmdline");
  std::string_view program(command_line.c_str());
  program.remove_prefix(program.find_last_of("\\/") + 1);
  if (program.empty()) return {};
  const std::string with_ending = std::string(program) + ".exe";
  const std::string maps = contents_of("/proc/" + process + "/maps");
  for (std::size_t start = 0, end; start < maps.size(); start = end + 1) {
    end = std::min(maps.find('\n', start), maps.size());
    std::size_t path_start = maps.find('/', start);
    if (path_start >= end) continue;
    std::string path = maps.substr(path_start, end - path_start);
    std::string name = name_of(path);
    if (same_but_case(name, program) || same_but_case(name, with_ending))
      return path;
  }
  return {};
}

struct Search {
  FileIdentity folder;
  std::optional<FileIdentity> own_file;
  // Whether each folder met so far is the folder: most processes share a
  // few folders, and each is looked at once.
  std::map<std::string, bool> is_the_folder;
};

// The file name of the program when its file lies in the folder; empty
// otherwise.
std::string in_the_folder(Search& search, const std::string& program) {
  if (program.empty()) return {};
  std::string folder = folder_of(program);
  auto [known, is_new] = search.is_the_folder.try_emplace(folder);
  if (is_new) known->second = identity_of(folder) == search.folder;
  return known->second ? name_of(program) : std::string();
}

// The file name of the process's program when it counts: it lies in the
// folder and is not the program's own file; empty otherwise.
std::string counted_program(Search& search, const std::string& process) {
  std::string link = "/proc/" + process + "/exe";
  std::string executable = executable_of(link);
  if (is_wine_loader(executable))
    return in_the_folder(search, windows_program_of(process));
  std::string name = in_the_folder(search, executable);
  if (name.empty() || identity_of(link) == search.own_file) return {};
  return name;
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
