// The DOS services on a POSIX system.
#pragma once

#include <string>

#include "platform/dos.h"
#include "platform/posix/terminal_display.h"

namespace platform::posix {

class PosixDos : public Dos {
 public:
  // Relative names are taken from the folder; empty: the current directory.
  explicit PosixDos(std::string folder) : folder_(std::move(folder)) {}

  DosReply open_file(std::string_view name, Access access) override;
  DosReply create_file(std::string_view name) override;
  DosReply close_handle(int handle) override;
  DosReply read_handle(int handle, char* buffer, std::size_t count) override;
  DosReply write_handle(int handle, const char* bytes,
                        std::size_t count) override;
  DosReply move_file_pointer(int handle, std::int64_t offset,
                             SeekFrom from) override;
  int current_drive() override;
  std::string current_directory() override;
  std::size_t max_path_length() override;
  DosReply device_info(int handle) override;

  std::vector<std::string> environment() override;
  std::string default_interpreter() override;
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
  std::string folder_;
  TerminalDisplay display_;
};

}  // namespace platform::posix
