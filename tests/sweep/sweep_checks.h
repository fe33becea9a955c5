// What the sweeps check besides the promises of every run: the folder as a
// clean first or next run finds it, and a clean run after the faulty one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/kv_inst2.h"
#include "tests/support/configurations.h"
#include "tests/support/files.h"
#include "tests/support/outcome_messages.h"
#include "tests/support/promises.h"
#include "tests/support/scripted_console.h"

namespace sweep {

namespace fs = std::filesystem;
using testing_support::kOriginal;
using testing_support::kPatched;
using testing_support::read_file;
using testing_support::write_file;

// The folder as a run finds it: a clean first run, a clean next run, or
// the run after one that was cut short as it copied the work file over
// rune.ini, which it completes.
enum class Scenario { kFirst, kNext, kCutInstall };
inline constexpr Scenario kScenarios[] = {Scenario::kFirst, Scenario::kNext,
                                          Scenario::kCutInstall};

inline std::string name_of(Scenario scenario) {
  switch (scenario) {
    case Scenario::kFirst:
      return "first run";
    case Scenario::kNext:
      return "next run";
    case Scenario::kCutInstall:
      break;
  }
  return "run after a cut install";
}

// The first bytes of the patched configuration, as a cut copy leaves them.
inline const std::string kTorn = kPatched.substr(0, 40);

// Every file for its owner alone, as the configuration is.
inline void prepare(const std::string& folder, Scenario scenario) {
  write_file(folder + "/rune.ini", scenario == Scenario::kFirst  ? kOriginal
                                   : scenario == Scenario::kNext ? kPatched
                                                                 : kTorn);
  if (scenario != Scenario::kFirst) {
    write_file(folder + "/kvb_rune.bak", kOriginal);
    write_file(folder + "/kvb_rune.ini", kOriginal);
    // Left by a run that could not install it, or cut short as it did; a
    // next run cuts it first.
    write_file(folder + "/kvo_rune.ini", kPatched);
  }
  for (const auto& entry : fs::directory_iterator(folder))
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
}

// The output of a run without faults in the folder.
inline std::string clean_run(const std::string& folder) {
  std::unique_ptr<platform::Dos> real = platform::make_dos(folder);
  testing_support::ScriptedConsole console{*real};
  app::run_kv_inst2(console);
  return console.standard_output;
}

// A clean run afterwards keeps every promise and ends in the patched
// state, the first backup and the previous copy the original.
inline void check_clean_run_completes(const std::string& folder) {
  testing_support::RunPromises promises(folder);
  std::string output = clean_run(folder);
  promises.expect_kept(output);
  EXPECT_TRUE(output == testing_support::kUpdated ||
              output == testing_support::kAlreadyPresent)
      << output;
  EXPECT_EQ(read_file(folder + "/rune.ini"), kPatched);
  EXPECT_EQ(read_file(folder + "/kvb_rune.bak"), kOriginal);
  EXPECT_EQ(read_file(folder + "/kvb_rune.ini"), kOriginal);
}

}  // namespace sweep
