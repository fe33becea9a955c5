// Runs one command line through the command interpreter and waits for it.
// Around the run, the components hand back what they hold through two step
// lists, and the console hands the display cursor to the command.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "host/call_site.h"
#include "platform/dos.h"

namespace host {

class Console;

class CommandRunner {
 public:
  using Step = std::function<void()>;
  static constexpr int kSlots = 4;
  // The longest command that the DOS command tail holds after "/C " (127
  // characters).
  static constexpr std::size_t kLongestCommand = 124;

  CommandRunner(platform::Dos& dos, Console& console);

  // Filled once at start-up; slots are numbered from 1. The after-list
  // undoes the before-list in the opposite order.
  void fill_before_slot(int slot, Step step);
  void fill_after_slot(int slot, Step step);

  // Hands the command line unchanged to the interpreter and returns when
  // it has ended; nothing of the command's success is fetched. Error 5 for
  // a command of more than 124 bytes (then nothing is started) or an
  // interpreter that cannot be started, error 7 for lack of memory; both
  // after every resource is back.
  void run_command(std::string_view command, Where where = Where::current());

  // COMSPEC's value from the first string that begins with exactly
  // "COMSPEC=", else the platform's default interpreter.
  std::string find_interpreter();
  // Error 5, as run_command gives it, when no interpreter is found at all
  // (an empty path): a run that can run no command ends before it starts,
  // after a line that says why, when the platform tells.
  void check_interpreter(Where where = Where::current());

 private:
  platform::Interpreter choose_interpreter();
  void release_memory();
  void reclaim_memory();

  platform::Dos& dos_;
  Console& console_;
  std::array<Step, kSlots> before_command_steps_;
  std::array<Step, kSlots> after_command_steps_;
};

}  // namespace host
