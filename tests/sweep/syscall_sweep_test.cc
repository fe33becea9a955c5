// The real programs under strace, kv_inst2 and each kvcmd run it starts,
// one at a time: the nth system call of each kind that the process makes
// fails with an error, or the process is killed there (SIGKILL), for every
// n up to the number that a clean run makes, in a first run, in a next run
// and in a run that completes a cut install. After every run each promise
// of the README's "What it writes" is kept, and a clean run afterwards ends
// in the patched state. A kind of call on the list that no clean run makes
// fails the sweep.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/configurations.h"
#include "tests/support/program_process.h"
#include "tests/support/promises.h"
#include "tests/support/scratch_folder.h"
#include "tests/sweep/sweep_checks.h"

namespace {

using testing_support::ScratchFolder;

// Each kind of call that the programs' own code makes, with the failures
// it can have.
struct Kind {
  const char* syscall;
  std::vector<const char*> errors;
};

const Kind kKinds[] = {
    {"openat", {"EACCES", "ENOSPC", "EIO"}},
    {"openat2", {"EACCES", "EIO"}},
    {"newfstatat", {"EIO", "ENOENT"}},
    {"close", {"EIO"}},
    {"write", {"ENOSPC", "EIO"}},
    {"read", {"EIO"}},
    {"getdents64", {"EACCES", "EIO"}},
    {"fsync", {"EIO", "ENOSPC"}},
    {"renameat", {"EIO", "ENOSPC"}},
    {"unlinkat", {"EIO"}},
    {"fchmod", {"EPERM"}},
    {"fchown", {"EPERM"}},
    {"fremovexattr", {"EIO", "EPERM"}},
    {"getrandom", {"EAGAIN"}},
    {"ftruncate", {"EIO"}},
    {"lseek", {"EIO"}},
    {"readlink", {"EACCES"}},
    {"getcwd", {"ENOENT"}},
    {"ioctl", {"EIO"}},
    {"rt_sigaction", {"EINVAL"}},
    {"rt_sigprocmask", {"EINVAL"}},
    {"clone3", {"EAGAIN"}},
    {"execve", {"EACCES"}},
    {"wait4", {"ECHILD", "EINVAL"}},
    {"flock", {"ENOLCK", "EINVAL"}},
};

// Every failure and the kill of every kind, at each call that a clean run
// of the process makes, as strace's injections.
std::vector<std::string> injections_for(std::map<std::string, int>& calls) {
  std::vector<std::string> injections;
  for (const Kind& kind : kKinds) {
    std::vector<std::string> actions{"signal=KILL"};
    for (const char* error : kind.errors) actions.push_back(std::string("error=") + error);
    for (const std::string& action : actions)
      for (int nth = 1; nth <= calls[kind.syscall]; ++nth)
        injections.push_back(std::string(kind.syscall) + ":" + action +
                             ":when=" + std::to_string(nth));
  }
  return injections;
}

// A kvcmd whose kv_inst2 was killed while it waited for it, or whose wait
// failed, runs on as an orphan. The sweep is its subreaper, so that it can
// wait for every such orphan before it looks at the folder.
void adopt_orphans() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

void wait_for_orphans() {
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
}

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
testing_support::ProgramRun faulty_run(const std::string& folder, int command,
                                       const std::string& injection) {
  if (command == 0)
    return testing_support::run_program(
        {"/usr/bin/strace", "-o", "/dev/null", "-e", "inject=" + injection,
         KV_INST2_PATH},
        folder, {{"ASAN_OPTIONS", "detect_leaks=0"}}, {"COMSPEC"},
        testing_support::Output::kStandardOutputOnly);
  InjectingInterpreter interpreter(command, injection);
  return testing_support::run_program(
      {KV_INST2_PATH}, folder,
      {{"COMSPEC", interpreter.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}}, {},
      testing_support::Output::kStandardOutputOnly);
}

// How many calls of each kind the program makes in a clean run, and kvcmd
// in the kinds of command that the program gives it (a copy, a del), the
// more of the two.
std::map<std::string, int> calls_of_clean_runs(sweep::Scenario scenario,
                                               std::map<std::string, int>& kvcmd) {
  ScratchFolder folder;
  sweep::prepare(folder.path(), scenario);
  ScratchFolder tables;
  testing_support::run_program({"/usr/bin/strace", "-c", "-o", tables / "program",
                                KV_INST2_PATH},
                               folder.path(), {{"ASAN_OPTIONS", "detect_leaks=0"}},
                               {"COMSPEC"});
  for (const char* command : {"copy rune.ini kvb_rune.ini > nul", "del kvb_rune.ini"}) {
    testing_support::run_program({"/usr/bin/strace", "-c", "-o", tables / "kvcmd",
                                  KVCMD_PATH, "/C", command},
                                 folder.path(), {{"ASAN_OPTIONS", "detect_leaks=0"}});
    for (const auto& [name, number] : calls_in(tables / "kvcmd"))
      kvcmd[name] = std::max(kvcmd[name], number);
  }
  return calls_in(tables / "program");
}

// No single clean run makes every kind on the list, but each kind is made
// in one of them; one that none makes any more (another C library, changed
// code) would leave its failures untried.
void expect_every_kind_made(const std::set<std::string>& made) {
  for (const Kind& kind : kKinds)
    EXPECT_EQ(made.count(kind.syscall), 1u)
        << kind.syscall << " is made in no clean run";
}

void note_made(const std::map<std::string, int>& calls,
               std::set<std::string>& made) {
  for (const auto& [name, number] : calls)
    if (number > 0) made.insert(name);
}

TEST(SyscallSweep, EveryCallFailedOrKilledInTurnLosesNothing) {
  adopt_orphans();
  int runs = 0;
  std::set<std::string> made;
  for (sweep::Scenario scenario : sweep::kScenarios) {
    std::map<std::string, int> kvcmd;
    std::map<std::string, int> program = calls_of_clean_runs(scenario, kvcmd);
    ASSERT_GT(program["write"], 0) << "strace counted nothing";
    ASSERT_GT(kvcmd["renameat"], 0) << "strace counted nothing";
    note_made(program, made);
    note_made(kvcmd, made);
    // After a cut install only the copy that completes it is swept: the
    // deletion after it is every run's.
    const int commands = scenario == sweep::Scenario::kFirst ? 4 : 1;
    for (int command = 0; command <= commands; ++command) {
      std::map<std::string, int>& calls = command == 0 ? program : kvcmd;
      for (const std::string& injection : injections_for(calls)) {
        SCOPED_TRACE(sweep::name_of(scenario) + ", " +
                     (command == 0 ? std::string("kv_inst2")
                                   : "kvcmd of command " + std::to_string(command)) +
                     ", " + injection);
        ScratchFolder folder;
        sweep::prepare(folder.path(), scenario);
        testing_support::RunPromises promises(folder.path());
        testing_support::ProgramRun run =
            faulty_run(folder.path(), command, injection);
        wait_for_orphans();
        ++runs;
        // strace ends with the signal that killed the program.
        promises.expect_kept(run.output, run.exit_code == -1
                                             ? testing_support::RunEnd::kKilled
                                             : testing_support::RunEnd::kByItself);
        sweep::check_clean_run_completes(folder.path());
      }
    }
  }
  expect_every_kind_made(made);
  RecordProperty("runs", runs);
  std::printf("system-call sweep: %d faulty or killed runs, each followed by a clean one\n",
              runs);
}

}  // namespace
