// Every platform call of a run failed in turn: the nth open, create, close,
// read, write, seek and command start, once or from then on, with a DOS
// refusal, a device failure or a full disk, in a first run and in a next
// run, until a run in which nothing failed. After every run the
// configuration is whole and no more readable than before, no "Success!"
// is false, nothing is lost without a copy and no handle is left open; and a
// clean run afterwards ends in the patched state.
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

namespace {

namespace fs = std::filesystem;
using testing_support::Call;
using testing_support::FaultInjector;
using testing_support::InProcessProgram;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::read_file;
using testing_support::write_file;

int open_descriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                        fs::directory_iterator()));
}

// The folder as a clean first run or a clean next run finds it; every file
// for its owner alone, as the configuration is.
void prepare(const std::string& folder, bool next_run) {
  write_file(folder + "/rune.ini", next_run ? kPatched : kOriginal);
  if (next_run) {
    write_file(folder + "/kvb_rune.bak", kOriginal);
    write_file(folder + "/kvb_rune.ini", kOriginal);
  }
  for (const auto& entry : fs::directory_iterator(folder))
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
}

// The output of a run without faults in the folder.
std::string clean_run(const std::string& folder) {
  std::unique_ptr<platform::Dos> real = platform::make_dos(folder);
  testing_support::ScriptedConsole console{*real};
  app::run_kv_inst2(console);
  return console.standard_output;
}

void check_after_faulty_run(const std::string& folder, const std::string& output,
                            bool next_run) {
  std::string configuration = read_file(folder + "/rune.ini");
  EXPECT_TRUE(configuration == kOriginal || configuration == kPatched)
      << "a torn configuration";
  if (next_run) {
    EXPECT_EQ(configuration, kPatched);
  }
  if (output.find("Success!") != std::string::npos) {
    EXPECT_EQ(configuration, kPatched) << "a false Success!";
  }
  if (output == testing_support::kNotInstalled) {
    EXPECT_EQ(read_file(folder + "/kvo_rune.ini"), kPatched);
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    fs::perms others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(entry.status().permissions() & others, fs::perms::none)
        << entry.path() << " is more readable than the configuration";
  }
}

struct FaultClass {
  const char* name;
  std::function<void(FaultInjector&, Call, int, bool)> inject;
  bool writes_only;
};

const FaultClass kClasses[] = {
    {"refusal",
     [](FaultInjector& f, Call call, int nth, bool persistent) {
       f.fail(call, nth, testing_support::dos_error(platform::kDosAccessDenied),
              persistent);
     },
     false},
    {"device failure",
     [](FaultInjector& f, Call call, int nth, bool persistent) {
       f.fail(call, nth,
              testing_support::critical_error(platform::kCriticalGeneralFailure),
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
                       Call::kRunInterpreter};

TEST(FaultSweep, EveryCallFailedInTurnLosesNothing) {
  int runs = 0;
  for (bool next_run : {false, true}) {
    for (Call call : kCalls) {
      for (const FaultClass& fault : kClasses) {
        if (fault.writes_only && call != Call::kWrite) continue;
        for (bool persistent : {false, true}) {
          for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(next_run ? "next run" : "first run") +
                         ", call " + std::to_string(static_cast<int>(call)) +
                         " number " + std::to_string(nth) + ", " + fault.name +
                         (persistent ? ", from then on" : ", once"));
            InProcessProgram program;
            const std::string folder = program.folder.path();
            prepare(folder, next_run);
            fault.inject(program.faults, call, nth, persistent);
            int descriptors = open_descriptors();
            program.run();
            ++runs;
            EXPECT_EQ(open_descriptors(), descriptors) << "a handle left open";
            check_after_faulty_run(folder, program.console.standard_output,
                                   next_run);
            std::string output = clean_run(folder);
            EXPECT_TRUE(output == testing_support::kUpdated ||
                        output == testing_support::kAlreadyPresent)
                << output;
            EXPECT_EQ(read_file(folder + "/rune.ini"), kPatched);
            EXPECT_EQ(read_file(folder + "/kvb_rune.bak"), kOriginal);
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
