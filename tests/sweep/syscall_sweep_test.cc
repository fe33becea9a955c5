// The real programs under strace, kv_inst2 and each kvcmd run it starts,
// one at a time: the nth system call of each kind that the process makes
// fails with an error, or the process is killed there (SIGKILL), for every
// n up to the number that a clean run makes, in a first run and in a next
// run. After
// every run the configuration is whole, "Success!" is true, nothing is
// more readable than the configuration, and a clean run afterwards ends in
// the patched state.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/configurations.h"
#include "tests/support/program_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/sweep/sweep_checks.h"

namespace {

using testing_support::ScratchFolder;

struct Injection {
  const char* syscall;
  const char* action;
};

// Each kind of call that the programs make, with a failure it can have;
// then the calls that change files, killed.
const Injection kInjections[] = {
    {"openat", "error=EACCES"},    {"newfstatat", "error=EIO"},
    {"close", "error=EIO"},        {"write", "error=ENOSPC"},
    {"read", "error=EIO"},         {"getdents64", "error=EACCES"},
    {"fsync", "error=EIO"},        {"rename", "error=EIO"},
    {"unlink", "error=EIO"},       {"fchmod", "error=EPERM"},
    {"fchown", "error=EPERM"},     {"ftruncate", "error=EIO"},
    {"lseek", "error=EIO"},        {"readlink", "error=EACCES"},
    {"dup2", "error=EBADF"},       {"clone3", "error=EAGAIN"},
    {"execve", "error=EACCES"},    {"write", "signal=KILL"},
    {"fsync", "signal=KILL"},      {"rename", "signal=KILL"},
    {"close", "signal=KILL"},      {"unlink", "signal=KILL"},
    {"ftruncate", "signal=KILL"},  {"clone3", "signal=KILL"},
};

// The calls of each kind in a strace -c table.
std::map<std::string, int> calls_in(const std::string& table_path) {
  std::map<std::string, int> calls;
  std::ifstream table(table_path);
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::string percent, seconds, per_call, number, errors, name;
    if (!(words >> percent >> seconds >> per_call >> number >> errors)) continue;
    // The errors column is empty where a call never failed.
    name = (words >> name) ? name : errors;
    if (std::isdigit(static_cast<unsigned char>(number[0])))
      calls[name] = std::stoi(number);
  }
  return calls;
}

// A stand-in interpreter that hands every command to kvcmd, and the one
// numbered `command` to kvcmd under strace with the injection.
class InjectingInterpreter {
 public:
  InjectingInterpreter(int command, const std::string& injection) {
    testing_support::write_file(
        path_, "#!/bin/sh\n"
               "count=$(cat " + counter_ + " 2>/dev/null || echo 0)\n"
               "count=$((count + 1))\n"
               "echo $count > " + counter_ + "\n"
               "[ $count = " + std::to_string(command) + " ] &&\n"
               "  exec /usr/bin/strace -o /dev/null -e inject=" + injection +
               " " KVCMD_PATH " \"$@\"\n"
               "exec " KVCMD_PATH " \"$@\"\n");
    chmod(path_.c_str(), 0755);
  }
  const std::string& path() const { return path_; }

 private:
  ScratchFolder folder_;
  std::string path_ = folder_ / "interpreter";
  std::string counter_ = folder_ / "commands";
};

// One run of the program in a folder prepared for the scenario: the
// program's own nth call failed or killed when `command` is 0, else the
// call in the run of kvcmd for that command.
std::string faulty_run(const std::string& folder, int command,
                       const std::string& injection) {
  if (command == 0)
    return testing_support::run_program(
               {"/usr/bin/strace", "-o", "/dev/null", "-e", "inject=" + injection,
                KV_INST2_PATH},
               folder, {{"ASAN_OPTIONS", "detect_leaks=0"}}, {"COMSPEC"},
               testing_support::Output::kStandardOutputOnly)
        .output;
  InjectingInterpreter interpreter(command, injection);
  return testing_support::run_program(
             {KV_INST2_PATH}, folder,
             {{"COMSPEC", interpreter.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}},
             {}, testing_support::Output::kStandardOutputOnly)
      .output;
}

// How many calls of each kind the program makes in a clean run, and kvcmd
// in a copy, the command that makes the most.
std::map<std::string, int> calls_of_clean_runs(bool next_run,
                                               std::map<std::string, int>& kvcmd) {
  ScratchFolder folder;
  sweep::prepare(folder.path(), next_run);
  ScratchFolder tables;
  testing_support::run_program({"/usr/bin/strace", "-c", "-o", tables / "program",
                                KV_INST2_PATH},
                               folder.path(), {{"ASAN_OPTIONS", "detect_leaks=0"}},
                               {"COMSPEC"});
  testing_support::run_program({"/usr/bin/strace", "-c", "-o", tables / "kvcmd",
                                KVCMD_PATH, "/C", "copy rune.ini kvb_rune.ini > nul"},
                               folder.path(), {{"ASAN_OPTIONS", "detect_leaks=0"}});
  kvcmd = calls_in(tables / "kvcmd");
  return calls_in(tables / "program");
}

TEST(SyscallSweep, EveryCallFailedOrKilledInTurnLosesNothing) {
  int runs = 0;
  for (bool next_run : {false, true}) {
    std::map<std::string, int> kvcmd;
    std::map<std::string, int> program = calls_of_clean_runs(next_run, kvcmd);
    ASSERT_GT(program["write"], 0) << "strace counted nothing";
    ASSERT_GT(kvcmd["rename"], 0) << "strace counted nothing";
    const int commands = next_run ? 1 : 4;
    for (int command = 0; command <= commands; ++command) {
      std::map<std::string, int>& calls = command == 0 ? program : kvcmd;
      for (const Injection& injection : kInjections) {
        for (int nth = 1; nth <= calls[injection.syscall]; ++nth) {
          const std::string what = std::string(injection.syscall) + ":" +
                                   injection.action + ":when=" +
                                   std::to_string(nth);
          SCOPED_TRACE(std::string(next_run ? "next run, " : "first run, ") +
                       (command == 0 ? std::string("kv_inst2")
                                     : "kvcmd of command " + std::to_string(command)) +
                       ", " + what);
          ScratchFolder folder;
          sweep::prepare(folder.path(), next_run);
          std::string output = faulty_run(folder.path(), command, what);
          ++runs;
          sweep::check_after_faulty_run(folder.path(), output, next_run);
          sweep::check_clean_run_completes(folder.path());
        }
      }
    }
  }
  RecordProperty("runs", runs);
  std::printf("system-call sweep: %d faulty or killed runs, each followed by a clean one\n",
              runs);
}

}  // namespace
