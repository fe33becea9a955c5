/*
 * Runs a command between two lists of steps. run_command settles the interpreter, runs the
 * before-steps, releases the console and starts the command, then takes the console back, runs the
 * after-steps and only then judges the reply. The constructor puts the release and the reclaiming
 * of memory into the lists; the other slots are open to other components. Failures end in
 * fatal_error.
 */
#include "host/command_runner.h"

#include "host/console.h"
#include "host/run_error.h"

namespace host {
namespace {

constexpr std::string_view kComspec = "COMSPEC=";

void do_nothing() {}

[[noreturn]] void raise_memory_failure(const platform::DosFailure& failure) {
  if (failure.error == platform::kDosNotEnoughMemory) fatal_error(kOutOfMemory);
  fatal_error(failure.error == platform::kDosArenaTrashed
                  ? EnvironmentError::kMemoryArena
                  : EnvironmentError::kFarHeap);
}

}  // namespace

CommandRunner::CommandRunner(platform::Dos& dos, Console& console)
    : dos_(dos), console_(console) {
  // Each slot needs a callable, since calling an empty std::function throws.
  before_command_steps_.fill(do_nothing);
  after_command_steps_.fill(do_nothing);
  // Slot n of the before-list pairs with slot 5 - n of the after-list, hence 2 and 3.
  fill_before_slot(2, [this] { release_memory(); });
  fill_after_slot(3, [this] { reclaim_memory(); });
}

void CommandRunner::fill_before_slot(int slot, Step step) {
  // Slot 1 is index 0; at() throws for a slot outside 1 to 4.
  before_command_steps_.at(slot - 1) = std::move(step);
}

void CommandRunner::fill_after_slot(int slot, Step step) {
  after_command_steps_.at(slot - 1) = std::move(step);
}

void CommandRunner::run_command(std::string_view command, Where where) {
  note_call(where);
  // Checked ahead of the steps, so that there is nothing to undo.
  if (command.size() > kLongestCommand) fatal_error(kIllegalFunctionCall);
  std::string interpreter = find_interpreter();

  for (const Step& step : before_command_steps_) step();
  console_.release_console();
  platform::DosReply reply = dos_.run_interpreter(interpreter, command);
  console_.reclaim_console();
  for (const Step& step : after_command_steps_) step();

  if (reply.ok()) return;
  fatal_error(reply.failure.error == platform::kDosNotEnoughMemory
                  ? kOutOfMemory
                  : kIllegalFunctionCall);
}

std::string CommandRunner::find_interpreter() { return choose_interpreter().path; }

void CommandRunner::check_interpreter(Where where) {
  note_call(where);
  platform::Interpreter chosen = choose_interpreter();
  if (!chosen.path.empty()) return;
  if (!chosen.refusal.empty()) console_.print_line("ERROR: " + chosen.refusal);
  fatal_error(kIllegalFunctionCall);
}

platform::Interpreter CommandRunner::choose_interpreter() {
  // The first match wins, even with nothing after the "=": the path is then empty, the default is
  // not asked for, and check_interpreter raises its error.
  for (const std::string& entry : dos_.environment())
    if (entry.compare(0, kComspec.size(), kComspec) == 0)
      return {entry.substr(kComspec.size()), {}};
  return dos_.default_interpreter();
}

// Memory that the program does not need goes back to DOS for the command.
void CommandRunner::release_memory() {
  platform::DosReply reply = dos_.release_memory();
  if (!reply.ok()) raise_memory_failure(reply.failure);
}

void CommandRunner::reclaim_memory() {
  platform::DosReply reply = dos_.reclaim_memory();
  if (!reply.ok()) raise_memory_failure(reply.failure);
}

}  // namespace host
