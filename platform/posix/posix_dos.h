// The DOS services on a POSIX system.
#pragma once

#include "platform/dos.h"
#include "platform/posix/terminal_display.h"

namespace platform::posix {

class PosixDos : public Dos {
 public:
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
  DosReply execute(std::string_view path, std::string_view tail) override;
  DosReply take_memory() override;
  DosReply release_memory() override;
  DosReply reclaim_memory() override;

  DosVersion version() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  TrapSetting error_traps() override;
  void set_error_traps(TrapSetting setting) override;
  TrapSetting program_traps() override;
  void direct_console_output(char c) override;
  void discard_input_and_read_key() override;
  std::uint16_t load_segment() override;
  [[noreturn]] void terminate(int exit_code) override;
  [[noreturn]] void stop() override;

  Display& display() override { return display_; }

 private:
  TerminalDisplay display_;
};

}  // namespace platform::posix
