// The DOS services on a POSIX system.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/dos.h"
#include "platform/posix/terminal_display.h"

namespace platform::posix {

class PosixDos : public Dos {
 public:
  // Relative names are taken from the folder; empty: the current directory.
  explicit PosixDos(std::string folder) : folder_(std::move(folder)) {}
  ~PosixDos() override;
  PosixDos(const PosixDos&) = delete;
  PosixDos& operator=(const PosixDos&) = delete;

  DosReply open_file(std::string_view name, Access access) override;
  DosReply create_new_file(std::string_view name) override;
  DosReply close_handle(int handle) override;
  DosReply read_handle(int handle, char* buffer, std::size_t count) override;
  DosReply write_handle(int handle, const char* bytes,
                        std::size_t count) override;
  DosReply move_file_pointer(int handle, std::int64_t offset,
                             SeekFrom from) override;
  int current_drive() override;
  std::string current_directory() override;
  DosReply look_up_name(std::string_view name) override;
  std::size_t max_path_length() override;
  DosReply device_info(int handle) override;
  // kvcmd puts each copy on disk before it counts as done.
  bool flush_file(std::string_view) override { return true; }

  DosReply lock_folder(std::chrono::milliseconds longest_wait) override;
  void unlock_folder() override;
  DosReply own_new_files_like(std::string_view name) override;
  DosReply give_named_files_mode(std::string_view name) override;
  void named_file_replaced() override;
  bool owned_by_stranger(int handle) override;
  DosReply is_own_file(int handle) override;
  bool is_read_only(int handle) override;
  // kvcmd refuses, on what it opens, what a look here could not hold.
  DosReply look_before_command(std::string_view) override {
    return succeeded(0);
  }

  std::vector<std::string> environment() override;
  Interpreter default_interpreter() override;
  DosReply run_interpreter(std::string_view interpreter,
                           std::string_view command_line) override;
  DosReply take_memory() override;
  DosReply release_memory() override;
  DosReply reclaim_memory() override;

  DosVersion version() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  FailureHandling trap_device_failures() override;
  void restore_failure_handling(FailureHandling earlier) override;
  void direct_console_output(char c) override;
  void discard_input_and_read_key() override;
  std::uint16_t load_segment() override;

  Display& display() override { return display_; }

  std::string program_running_here() override;
  bool console_of_its_own() override;

 private:
  struct Located;

  // Opens the folder's descriptor once; 0, or the errno of the failure.
  int open_folder();
  void locate(std::string_view name, Located& where);
  int open_to_write(const Located& where, int flags, struct stat& info);
  bool passes_own_file_rules(const struct stat& info) const;
  bool may_write_in_place(const struct stat& info) const;
  // Gives the file to that user; info follows.
  bool give_to_owner(int fd, struct stat& info) const;
  void keep_private(int fd, const struct stat& info) const;
  bool names_configuration(std::string_view name) const;
  int as_configuration(int fd, const struct stat& info) const;
  bool works_for(uid_t owner) const;

  std::string folder_;
  int folder_fd_ = -1;

  // The configuration: the file for whose owner the run works, named by
  // own_new_files_like (the name as the program wrote it), and what stood
  // there when it was looked at (none when nothing did); then whether it
  // was replaced on purpose since.
  std::optional<std::string> configuration_name_;
  std::optional<struct stat> configuration_;
  bool configuration_replaced_ = false;
  // In a run as root: the owner and group of the files that it makes.
  std::optional<struct stat> new_files_owner_;
  // The default interpreter, once looked for.
  std::optional<Interpreter> kvcmd_;
  TerminalDisplay display_;
};

}  // namespace platform::posix
