#include "host/run_frame.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "host/command_runner.h"
#include "host/console.h"
#include "host/device_errors.h"
#include "host/text_files.h"

namespace host {
namespace {

// An honest run holds a folder for seconds (a whole run over a
// configuration of 256 MB takes a few); one held for a minute is held by
// someone who would keep every run out.
constexpr std::chrono::seconds kLongestFolderWait{60};
constexpr std::string_view kFolderHeld =
    "ERROR: Another program held this folder for 60 seconds, no changes were "
    "made.";
// A wait that lasts longer than this is said, so that a run that seems to
// hang tells why; a shorter one, as when two runs start together, is not.
constexpr std::chrono::seconds kUnsaidFolderWait{1};
constexpr std::string_view kWaiting =
    "Waiting for another run in this folder to end...";

constexpr int kIdleRounds = 200;
constexpr int kIdleStepsPerRound = 1000;

// The folder lock's way of saying that another program held the folder.
bool held_all_the_while(const platform::DosReply& reply) {
  return reply.failure.error == platform::kDosAccessDenied &&
         reply.failure.extended == platform::kExtSharingViolation;
}

// Each idle step stores here, so the compiler cannot drop the steps.
volatile int idle_step;

// A pause of a fixed count of steps, not tied to any clock.
void idle_pause() {
  for (int round = 0; round < kIdleRounds; ++round)
    for (int step = 0; step < kIdleStepsPerRound; ++step) idle_step = step;
}

}  // namespace

RunFrame::RunFrame(platform::Dos& dos, TextFiles& files, Console& console,
                   CommandRunner& commands)
    : dos_(dos), files_(files), console_(console), commands_(commands) {}

int RunFrame::start_run(const Module& module,
                        const std::function<void()>& main_routine) {
  module_ = &module;
  platform::DosVersion version = dos_.version();
  if (version.major < 2) return kExitCode;
  try {
    if (prepare_run(version, Folder::kTaken))
      main_routine();
    else
      end_run();
  } catch (const RunError& error) {
    fail(error);
  }
  return kExitCode;
}

int RunFrame::start_look(const Module& module,
                         const std::function<int()>& look) {
  module_ = &module;
  platform::DosVersion version = dos_.version();
  if (version.major < 2) return kLookFailed;
  int exit_code = kLookFailed;
  try {
    prepare_run(version, Folder::kLeftFree);
    exit_code = look();
    end_run();
  } catch (const RunError& error) {
    fail(error);
  }
  // Also a file that failed to close down ended the look with a report.
  if (current_error_.number != 0 || current_error_.is_environment_error())
    return kLookFailed;
  return exit_code;
}

int RunFrame::answer(std::string_view text) {
  write_text(text);
  if (dos_.console_of_its_own()) key_wait();
  return kExitCode;
}

bool RunFrame::prepare_run(platform::DosVersion version, Folder folder) {
  if (version.major == 2 && version.minor < 10)
    fatal_error(EnvironmentError::kDosTooOld);
  take_error_traps();
  console_.open_console();
  take_memory();
  note_redirections();
  console_of_its_own_ = dos_.console_of_its_own();
  if (folder == Folder::kTaken && !lock_folder()) return false;
  save_break_setting();
  commands_.fill_before_slot(3, [this] { restore_break_setting(); });
  commands_.fill_before_slot(4, [this] { release_error_traps(); });
  commands_.fill_after_slot(1, [this] { take_error_traps(); });
  commands_.fill_after_slot(2, [this] { save_break_setting(); });
  return true;
}

void RunFrame::take_memory() {
  platform::DosReply reply = dos_.take_memory();
  if (reply.ok()) return;
  bool arena = reply.failure.error == platform::kDosArenaTrashed ||
               reply.failure.error == platform::kDosNotEnoughMemory;
  fatal_error(arena ? EnvironmentError::kMemoryArena
                    : EnvironmentError::kFarHeap);
}

// Output counts as redirected exactly when the console does not write on
// the screen, which also covers a terminal that does not answer.
void RunFrame::note_redirections() {
  output_redirected_ = !console_.on_screen();
  input_redirected_ =
      !platform::is_console(dos_.device_info(platform::kStandardInput));
}

// One run at a time in the folder: a second run waits here for the first to
// end, before it touches any file, and says so once the wait is long. Ctrl-C
// still stops it while it waits. False, with the message said, when the
// folder stayed held for longer than any run takes.
bool RunFrame::lock_folder(Where where) {
  note_call(where);
  platform::DosReply reply = dos_.lock_folder(kUnsaidFolderWait);
  if (held_all_the_while(reply)) {
    console_.print_line(kWaiting);
    reply = dos_.lock_folder(kLongestFolderWait - kUnsaidFolderWait);
  }
  if (reply.ok()) return true;
  if (held_all_the_while(reply)) {
    console_.print_line(kFolderHeld);
    return false;
  }
  const platform::DosFailure& failure = reply.failure;
  if (failure.error == platform::kDosPathNotFound) fatal_error(kPathNotFound);
  raise_failure(failure, dos_.version());
}

void RunFrame::end_run(Where where) {
  note_call(where);
  current_error_ = {};
  close_down();
}

void RunFrame::fail(const RunError& error) {
  current_error_ = error;
  write_report(error);
  close_down();
}

// A file that fails to close is released first, so each round of closing
// gets further; every failure has its report. With every file closed the
// run is done with the folder, and gives it up before it waits for a key:
// a second run, a second double-click, need not wait for that key. A
// console of the program's own closes with it, so then every end waits
// for a key, once.
void RunFrame::close_down() {
  for (;;) {
    try {
      files_.close_all_files();
      break;
    } catch (const RunError& error) {
      current_error_ = error;
      write_report(error);
    }
  }
  dos_.unlock_folder();
  if (!current_error_.is_environment_error()) {
    if (current_error_.number != 0 || console_of_its_own_) key_wait();
    console_.close_console();
    restore_break_setting();
    release_error_traps();
  }
}

void RunFrame::key_wait() {
  if (input_redirected_ || output_redirected_) return;
  write_line_end();
  write_text("Hit any key to return to system");
  idle_pause();
  dos_.discard_input_and_read_key();
  write_line_end();
}

void RunFrame::take_error_traps() {
  earlier_failure_handling_ = dos_.trap_device_failures();
}

void RunFrame::release_error_traps() {
  dos_.restore_failure_handling(earlier_failure_handling_);
}

void RunFrame::save_break_setting() {
  break_setting_ = dos_.break_checking();
  dos_.set_break_checking(false);
}

void RunFrame::restore_break_setting() {
  dos_.set_break_checking(break_setting_);
}

// The report goes straight to standard output, character by character;
// those writes never raise an error, so a report cannot start itself again.
void RunFrame::write_report(const RunError& error) {
  write_line_end();
  write_text(message_text(error));
  if (!error.is_environment_error()) {
    char location[10];
    std::snprintf(location, sizeof location, "%04X:%04X", dos_.load_segment(),
                  call_offset(*module_));
    write_text(" in ");
    write_text("module ");
    write_text(module_->name);
    write_text(" at address ");
    write_text(location);
  }
  write_line_end();
}

void RunFrame::write_text(std::string_view text) {
  for (char c : text) dos_.direct_console_output(c);
}

void RunFrame::write_line_end() {
  write_text("\r\n");
  console_.note_line_end();
}

}  // namespace host
