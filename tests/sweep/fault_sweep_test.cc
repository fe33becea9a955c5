// Every platform call of a run failed in turn: the nth open, create, close,
// read, write, seek and command start, once or from then on, with a DOS
// refusal, a device failure or a full disk, in a first run, in a next run
// and in a run that completes a cut install, until a run in which nothing
// failed. After every run each promise of the README's "What it writes" is
// kept and no handle is left open; and a clean run afterwards ends in the
// patched state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/kv_inst2.h"
#include "tests/support/configurations.h"
#include "tests/support/fault_injector.h"
#include "tests/support/files.h"
#include "tests/support/in_process_program.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/promises.h"
#include "tests/sweep/sweep_checks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Call;
using testing_support::FaultInjector;
using testing_support::InProcessProgram;
using sweep::prepare;

int open_descriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                        fs::directory_iterator()));
}

struct FaultClass {
  const char* name;
  std::function<void(FaultInjector&, Call, int, bool)> inject;
  bool writes_only;
};

const FaultClass kClasses[] = {
    {"refusal",
     [](FaultInjector& f, Call call, int nth, bool persistent) {
       f.fail(call, nth, platform::dos_error(platform::kDosAccessDenied),
              persistent);
     },
     false},
    {"device failure",
     [](FaultInjector& f, Call call, int nth, bool persistent) {
       f.fail(call, nth,
              platform::critical_error(platform::kCriticalGeneralFailure),
              persistent);
     },
     false},
    {"full disk",
     [](FaultInjector& f, Call, int nth, bool persistent) {
       f.fill_disk(nth, persistent);
     },
     true},
};

const Call kCalls[] = {Call::kOpen,  Call::kCreate, Call::kClose,
                       Call::kRead,  Call::kWrite,  Call::kSeek,
                       Call::kRunInterpreter, Call::kLockFolder};

TEST(FaultSweep, EveryCallFailedInTurnLosesNothing) {
  int runs = 0;
  for (sweep::Scenario scenario : sweep::kScenarios) {
    for (Call call : kCalls) {
      for (const FaultClass& fault : kClasses) {
        if (fault.writes_only && call != Call::kWrite) continue;
        for (bool persistent : {false, true}) {
          for (int nth = 1;; ++nth) {
            SCOPED_TRACE(sweep::name_of(scenario) + ", call " + std::to_string(static_cast<int>(call)) +
                         " number " + std::to_string(nth) + ", " + fault.name +
                         (persistent ? ", from then on" : ", once"));
            InProcessProgram program;
            const std::string folder = program.folder.path();
            prepare(folder, scenario);
            testing_support::RunPromises promises(folder);
            fault.inject(program.faults, call, nth, persistent);
            int descriptors = open_descriptors();
            program.run();
            ++runs;
            EXPECT_EQ(open_descriptors(), descriptors) << "a handle left open";
            promises.expect_kept(program.console.standard_output);
            sweep::check_clean_run_completes(folder);
            if (program.faults.calls(call) < nth) break;
          }
        }
      }
    }
  }
  RecordProperty("runs", runs);
  std::printf("fault sweep: %d faulty runs, each followed by a clean one\n", runs);
}

}  // namespace
