// A program of the build run as a process of its own, the way a user runs
// it from a shell.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  std::string output;  // as written, as Output says
  int exit_code = -1;  // -1 when it did not exit by itself
};

enum class Output {
  kCaptured,            // both into ProgramRun::output
  kStandardOutputOnly,  // into ProgramRun::output, standard error dropped
  kStandardErrorPassedOn,  // into ProgramRun::output, standard error the
                           // test's own
  kClosedPipe,          // a pipe whose reading end is already closed
};

// Runs the program in folder, its standard input from /dev/null, with the
// variables in set added to the environment and those in unset taken out.
ProgramRun run_program(const std::vector<std::string>& arguments,
                       const std::string& folder,
                       const std::map<std::string, std::string>& set = {},
                       const std::vector<std::string>& unset = {},
                       Output output = Output::kCaptured);

// What kv_inst2 says in one run in the folder, the report's address masked
// (how a run failed, not where), with the bundled interpreter unless set
// names COMSPEC; a run that does not end with exit code 0 fails the test.
std::string kv_inst2_says(const std::string& folder,
                          const std::map<std::string, std::string>& set = {});

// A program under strace: the command line that starts strace with the
// options and the program's arguments after it, and the variables that the
// environment must set for the traced program.
struct TracedCommand {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> set;
};
TracedCommand under_strace(const std::vector<std::string>& options_and_program);

// Runs the program as run_program does, its standard output captured, under
// strace, which fails the system calls that the injection names (as its
// option "-e inject=" takes them), in the program's children too.
ProgramRun run_under_strace(const std::string& injection,
                            const std::vector<std::string>& arguments,
                            const std::string& folder,
                            const std::vector<std::string>& unset = {});

// Runs the program as run_program does, its standard output captured, in a
// mount namespace of its own whose /dev is an empty folder, as in a root
// that holds no devices. Only root may make one.
ProgramRun run_without_devices(const std::vector<std::string>& arguments,
                               const std::string& folder,
                               const std::vector<std::string>& unset = {});

// Whether run_without_devices can be had here: its program finds no
// /dev/null.
bool devices_can_be_hidden();

// For the helpers that start a program themselves: this process's
// environment with the variables in set added and those in unset taken out,
// and the pointers of a null-terminated argv or envp over strings.
std::vector<std::string> environment_with(
    const std::map<std::string, std::string>& set,
    const std::vector<std::string>& unset = {});
std::vector<char*> pointers_to(std::vector<std::string>& strings);

// A program that runs in a folder beside the program under test until the
// test ends it; its standard input is a pipe that the object holds, its
// standard error the test's. It is killed, if still there, when the object
// goes.
class BackgroundProgram {
 public:
  enum class Start {
    kOnceItSaysSo,  // started, then its first line of output awaited
    kStopped,       // stopped before its first instruction, under ptrace
  };

  BackgroundProgram(const std::vector<std::string>& arguments,
                    const std::string& folder, Start start);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Whether it got as far as Start says.
  bool started() const { return started_; }
  // Ends its standard input and waits until it has exited.
  void end();

 private:
  int process_ = -1;
  int input_ = -1;
  bool started_ = false;
};

}  // namespace testing_support
