/*
 * Gives tests a temporary current directory, small file helpers, a way to run a program and
 * collect its output, and a screen and a DOS whose results a test can set or inspect. The
 * ScriptedDos calls that can be made to fail pass through due(), which counts them by kind and
 * looks for a fault registered with fail(); without one that is due, PosixDos answers. Writes to
 * the standard output handle stay in memory and outside that counting.
 */
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/kv_test_XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  char cwd[PATH_MAX];
  previous_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchFolder::~ScratchFolder() {
  // Leaves the folder before removing it; if the way back fails, the folder stays on disk. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  if (chdir(previous_.c_str()) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void make_read_only(const std::string& path) { chmod(path.c_str(), 0444); }

ProgramRun run_program(const std::vector<std::string>& arguments,
                       const std::string& folder,
                       const std::map<std::string, std::string>& set,
                       const std::vector<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    // Inherited entries named in set are dropped too, so the value appended below is the only one
    // under its name.
    if (set.count(name) ||
        std::find(unset.begin(), unset.end(), name) != unset.end())
      continue;
    environment.push_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);

  std::vector<char*> argv, envp;
  // A copy, because argv needs mutable characters. From here to the spawn, args and environment
  // must not change: argv and envp point into their strings.
  std::vector<std::string> args = arguments;
  for (std::string& argument : args) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child;
  int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(),
                          envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child holds its own copies of the write end. With this one left open, the read loop would
  // never see end of file.
  close(pipe_ends[1]);
  ProgramRun run;
  if (error != 0) {
    close(pipe_ends[0]);
    return run;
  }
  char buffer[4096];
  ssize_t got;
  // Reads to the end before waitpid, because a child that filled the pipe would block while its
  // parent waited for it. An interrupted read is retried.
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0 ||
         (got < 0 && errno == EINTR))
    if (got > 0) run.output.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, the same value a failed spawn returns.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Positions start at 1. Writing "ab" at column 5 of an empty row gives four blanks and then the
// text, six characters in all; at() throws for a row that does not exist.
void ScriptedScreen::write_cells(platform::CellPosition at,
                                 std::string_view text, std::uint8_t) {
  std::string& row = rows.at(static_cast<std::size_t>(at.row - 1));
  std::size_t column = static_cast<std::size_t>(at.column - 1);
  if (row.size() < column + text.size()) row.resize(column + text.size(), ' ');
  row.replace(column, text.size(), text);
}

// Both bounds are included. With top 2 and bottom 5, indices 1 to 4 rotate, so the old row 2 lands
// in row 5 and is cleared there.
void ScriptedScreen::scroll_up(int top, int bottom, std::uint8_t) {
  auto first = rows.begin() + (top - 1);
  auto last = rows.begin() + bottom;
  std::rotate(first, first + 1, last);
  *(last - 1) = "";
}

std::string ScriptedScreen::text() const {
  std::string all;
  for (const std::string& row : rows)
    if (!row.empty()) all += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
  return all;
}

// nth counts from the construction of the object, not from this call. A second fault for the same
// kind replaces the first.
void ScriptedDos::fail(Call call, int nth, platform::DosFailure failure,
                       bool persistent) {
  faults_[call] = {nth, failure, persistent};
}

const platform::DosFailure* ScriptedDos::due(Call call) {
  // Counts the call even when no fault is set. With nth 3, a persistent fault hits calls 3, 4, 5
  // and so on, a single one only call 3.
  int count = ++counts_[call];
  auto fault = faults_.find(call);
  if (fault == faults_.end()) return nullptr;
  const Fault& f = fault->second;
  bool hits = f.persistent ? count >= f.nth : count == f.nth;
  return hits ? &f.failure : nullptr;
}

// Returns from the enclosing method. The forward expression is evaluated only when no failure is
// due, so a failed call never reaches the backend.
#define KV_FORWARD_UNLESS_DUE(call, forward)       \
  if (const platform::DosFailure* failure = due(call)) \
    return {0, *failure};                          \
  return forward

platform::DosReply ScriptedDos::open_file(std::string_view name,
                                          platform::Access access) {
  KV_FORWARD_UNLESS_DUE(Call::kOpen, PosixDos::open_file(name, access));
}

platform::DosReply ScriptedDos::create_file(std::string_view name) {
  KV_FORWARD_UNLESS_DUE(Call::kCreate, PosixDos::create_file(name));
}

// A failing close still gives the handle up, as a close does.
platform::DosReply ScriptedDos::close_handle(int handle) {
  // Unlike the macro, this runs the backend first; a due failure then replaces its reply.
  platform::DosReply reply = PosixDos::close_handle(handle);
  if (const platform::DosFailure* failure = due(Call::kClose))
    return {0, *failure};
  return reply;
}

platform::DosReply ScriptedDos::read_handle(int handle, char* buffer,
                                            std::size_t count) {
  KV_FORWARD_UNLESS_DUE(Call::kRead, PosixDos::read_handle(handle, buffer, count));
}

platform::DosReply ScriptedDos::write_handle(int handle, const char* bytes,
                                             std::size_t count) {
  // Returns before due(), so these writes neither advance the kWrite count nor meet its faults.
  if (handle == platform::kStandardOutput) {
    standard_output.append(bytes, count);
    return {static_cast<std::int64_t>(count), {}};
  }
  KV_FORWARD_UNLESS_DUE(Call::kWrite,
                        PosixDos::write_handle(handle, bytes, count));
}

platform::DosReply ScriptedDos::move_file_pointer(int handle,
                                                  std::int64_t offset,
                                                  platform::SeekFrom from) {
  KV_FORWARD_UNLESS_DUE(Call::kSeek,
                        PosixDos::move_file_pointer(handle, offset, from));
}

platform::DosReply ScriptedDos::execute(std::string_view path,
                                        std::string_view tail) {
  // Recorded before the fault check, so a command that is made to fail is listed too.
  commands_run.emplace_back(tail);
  KV_FORWARD_UNLESS_DUE(Call::kExecute, PosixDos::execute(path, tail));
}

#undef KV_FORWARD_UNLESS_DUE

platform::DosReply ScriptedDos::device_info(int handle) {
  if (handle == platform::kStandardInput) return {standard_input_info, {}};
  if (handle == platform::kStandardOutput) return {standard_output_info, {}};
  return PosixDos::device_info(handle);
}

std::vector<std::string> ScriptedDos::environment() {
  return environment_strings ? *environment_strings : PosixDos::environment();
}

platform::DosFailure dos_error(std::uint8_t error, std::uint8_t extended) {
  return {error, extended ? extended : error};
}

// Code 2 gives kDosFirstCriticalError + 2 in the first two fields, while the fourth keeps the
// plain 2.
platform::DosFailure critical_error(std::uint8_t code, bool character_device) {
  auto error = static_cast<std::uint8_t>(platform::kDosFirstCriticalError + code);
  return {error, error, true, code, character_device};
}

}  // namespace testing_support
