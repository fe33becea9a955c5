// The frame of a run: start-up, which takes the folder for this run alone,
// the main routine, and the one way out for the normal end and every
// failure alike, which closes the files, gives the folder up, waits for a
// key where it must and puts back what start-up changed. Every run ends
// with exit code 0.
#pragma once

#include <functional>
#include <string_view>

#include "host/call_site.h"
#include "host/run_error.h"
#include "platform/dos.h"

namespace host {

class CommandRunner;
class Console;
class TextFiles;

class RunFrame {
 public:
  RunFrame(platform::Dos& dos, TextFiles& files, Console& console,
           CommandRunner& commands);

  static constexpr int kExitCode = 0;
  // The exit code of a look that a run-time error ended.
  static constexpr int kLookFailed = 3;

  // Prepares the run and calls the main routine of the module; a run-time
  // error raised anywhere in it ends the run with the fatal error report.
  // Returns the exit code once the run has closed down. A program that
  // DOS 1 started stops at once: nothing is written, nothing touched.
  int start_run(const Module& module,
                const std::function<void()>& main_routine);
  // In place of a run, a look at the folder that changes nothing: prepared
  // as a run is, but the folder is not taken, so it waits for no other run.
  // Returns the look's own exit code once it has closed down, or
  // kLookFailed after the fatal error report of a run-time error raised in
  // it.
  int start_look(const Module& module, const std::function<int()>& look);
  // In place of a run: writes the text to standard output as it stands and
  // returns the exit code, touching no file and leaving the folder free. A
  // console of the program's own closes with it, so there it waits for a
  // key first.
  int answer(std::string_view text);
  // The normal end: closes down and writes nothing. The main routine
  // returns right after it.
  void end_run(Where where = Where::current());

 private:
  enum class Folder { kTaken, kLeftFree };
  // False when the run ends there: the folder stayed held.
  bool prepare_run(platform::DosVersion version, Folder folder);
  void take_memory();
  void note_redirections();
  bool lock_folder(Where where = Where::current());
  void fail(const RunError& error);
  void close_down();
  void key_wait();

  void take_error_traps();
  void release_error_traps();
  void save_break_setting();
  void restore_break_setting();

  void write_report(const RunError& error);
  void write_text(std::string_view text);
  void write_line_end();

  platform::Dos& dos_;
  TextFiles& files_;
  Console& console_;
  CommandRunner& commands_;
  const Module* module_ = nullptr;
  RunError current_error_;
  bool input_redirected_ = false;
  bool output_redirected_ = false;
  bool console_of_its_own_ = false;
  bool break_setting_ = true;
  platform::FailureHandling earlier_failure_handling_ = 0;
};

}  // namespace host
