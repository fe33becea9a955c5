// A platform that forwards every call to another one, so that a test
// double overrides only the calls that it scripts.
#pragma once

#include "platform/dos.h"

namespace testing_support {

// Hands the arguments of a call unchanged to the target and returns its answer unchanged, keeping
// no state but the reference to it. A derived double can still reach the target from its override
// by calling the DosWrapper version of the method. Calls that belong together, such as opening,
// reading and closing a handle, are forwarded independently, so a double that answers one of them
// itself has to keep the others consistent with it.
class DosWrapper : public platform::Dos {
 public:
  explicit DosWrapper(platform::Dos& target) : target_(target) {}

  // The handle in the reply is the target's own number. A double that makes up a handle here must
  // also override the calls that take one, or the target receives a number that it never gave out.
  platform::DosReply open_file(std::string_view name,
                               platform::Access access) override {
    return target_.open_file(name, access);
  }
  platform::DosReply create_new_file(std::string_view name) override {
    return target_.create_new_file(name);
  }
  platform::DosReply close_handle(int handle) override {
    return target_.close_handle(handle);
  }
  // The target fills the caller's buffer directly, so it must have room for count bytes.
  platform::DosReply read_handle(int handle, char* buffer,
                                 std::size_t count) override {
    return target_.read_handle(handle, buffer, count);
  }
  platform::DosReply write_handle(int handle, const char* bytes,
                                  std::size_t count) override {
    return target_.write_handle(handle, bytes, count);
  }
  platform::DosReply move_file_pointer(int handle, std::int64_t offset,
                                       platform::SeekFrom from) override {
    return target_.move_file_pointer(handle, offset, from);
  }
  int current_drive() override { return target_.current_drive(); }
  std::string current_directory() override {
    return target_.current_directory();
  }
  platform::DosReply look_up_name(std::string_view name) override {
    return target_.look_up_name(name);
  }
  std::size_t max_path_length() override { return target_.max_path_length(); }
  platform::DosReply device_info(int handle) override {
    return target_.device_info(handle);
  }
  bool flush_file(std::string_view name) override {
    return target_.flush_file(name);
  }
  // A double that grants the lock itself should override unlock_folder too, or the target is told
  // to release a lock it was never asked for.
  platform::DosReply lock_folder(
      std::chrono::milliseconds longest_wait) override {
    return target_.lock_folder(longest_wait);
  }
  void unlock_folder() override { target_.unlock_folder(); }
  platform::DosReply own_new_files_like(std::string_view name) override {
    return target_.own_new_files_like(name);
  }
  platform::DosReply give_named_files_mode(std::string_view name) override {
    return target_.give_named_files_mode(name);
  }
  void named_file_replaced() override { target_.named_file_replaced(); }
  bool owned_by_stranger(int handle) override {
    return target_.owned_by_stranger(handle);
  }
  platform::DosReply is_own_file(int handle) override {
    return target_.is_own_file(handle);
  }
  bool is_read_only(int handle) override {
    return target_.is_read_only(handle);
  }
  platform::DosReply look_before_command(std::string_view name) override {
    return target_.look_before_command(name);
  }

  std::vector<std::string> environment() override {
    return target_.environment();
  }
  platform::Interpreter default_interpreter() override {
    return target_.default_interpreter();
  }
  platform::DosReply run_interpreter(std::string_view interpreter,
                                     std::string_view command_line) override {
    return target_.run_interpreter(interpreter, command_line);
  }
  platform::DosReply take_memory() override { return target_.take_memory(); }
  platform::DosReply release_memory() override {
    return target_.release_memory();
  }
  platform::DosReply reclaim_memory() override {
    return target_.reclaim_memory();
  }

  platform::DosVersion version() override { return target_.version(); }
  bool break_checking() override { return target_.break_checking(); }
  void set_break_checking(bool on) override { target_.set_break_checking(on); }
  // The value returned here is what restore_failure_handling later takes back, so both calls
  // should reach the same platform.
  platform::FailureHandling trap_device_failures() override {
    return target_.trap_device_failures();
  }
  void restore_failure_handling(platform::FailureHandling earlier) override {
    target_.restore_failure_handling(earlier);
  }
  // Goes to the target without passing through write_handle, so a double that overrides only
  // write_handle does not see these characters.
  void direct_console_output(char c) override {
    target_.direct_console_output(c);
  }
  void discard_input_and_read_key() override {
    target_.discard_input_and_read_key();
  }
  std::uint16_t load_segment() override { return target_.load_segment(); }
  // Returns the target's own display, so what is then called on it bypasses this wrapper; to
  // intercept that, override this method.
  platform::Display& display() override { return target_.display(); }

  std::string program_running_here() override {
    return target_.program_running_here();
  }
  bool console_of_its_own() override { return target_.console_of_its_own(); }

 private:
  // Not owned: the target must outlive the wrapper.
  platform::Dos& target_;
};

}  // namespace testing_support
