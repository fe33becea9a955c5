// The DOS services on Windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/win32/console_display.h"

namespace platform::win32 {

// The longest path that Windows accepts at all.
inline constexpr DWORD kLongestPath = 32767;

class Win32Dos : public Dos {
 public:
  // Relative names are taken from the folder; empty: the current directory.
  explicit Win32Dos(std::string folder);
  ~Win32Dos() override;
  Win32Dos(const Win32Dos&) = delete;
  Win32Dos& operator=(const Win32Dos&) = delete;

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
  bool flush_file(std::string_view name) override;
  bool is_read_only(int handle) override;

  DosReply lock_folder(std::chrono::milliseconds longest_wait) override;
  void unlock_folder() override;
  // Files get their owner from the folder's inherited rights on Windows.
  DosReply own_new_files_like(std::string_view) override { return {}; }
  DosReply give_named_files_mode(std::string_view) override { return {}; }
  void named_file_replaced() override {}
  bool owned_by_stranger(int) override { return false; }
  DosReply is_own_file(int) override { return succeeded(1); }
  DosReply look_before_command(std::string_view name) override;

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
  // The path of a name as the program wrote it.
  std::wstring path_of(std::string_view name) const;
  // The folder's full path, or the current directory's: "C:\Games\Rune".
  std::wstring full_folder() const;
  DosReply open_path(std::string_view name, DWORD access, DWORD disposition);
  // The Windows handle behind a DOS handle; INVALID_HANDLE_VALUE when none.
  HANDLE handle_of(int handle) const;

  std::string folder_;
  // DOS handles are indexes: 0 to 2 the standard handles, files from 5 on.
  std::vector<HANDLE> handles_;
  bool break_checking_ = true;
  HANDLE folder_mutex_ = nullptr;
  bool folder_locked_ = false;
  ConsoleDisplay display_;
};

}  // namespace platform::win32
