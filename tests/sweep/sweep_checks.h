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

// The folder as a clean first run or a clean next run finds it; every file
// for its owner alone, as the configuration is.
inline void prepare(const std::string& folder, bool next_run) {
  write_file(folder + "/rune.ini", next_run ? kPatched : kOriginal);
  if (next_run) {
    write_file(folder + "/kvb_rune.bak", kOriginal);
    write_file(folder + "/kvb_rune.ini", kOriginal);
    // Left by a run that could not install it; this run cuts it first.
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
// state, the first backup the original.
inline void check_clean_run_completes(const std::string& folder) {
  testing_support::RunPromises promises(folder);
  std::string output = clean_run(folder);
  promises.expect_kept(output);
  EXPECT_TRUE(output == testing_support::kUpdated ||
              output == testing_support::kAlreadyPresent)
      << output;
  EXPECT_EQ(read_file(folder + "/rune.ini"), kPatched);
  EXPECT_EQ(read_file(folder + "/kvb_rune.bak"), kOriginal);
}

}  // namespace sweep
