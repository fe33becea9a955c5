// The program run in the test's own process: the real backend in a
// scratch folder, behind a fault injector, a DOS version of choice and a
// scripted console.
#pragma once

#include <memory>
#include <string>

#include "app/kv_inst2.h"
#include "tests/support/fault_injector.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_console.h"
#include "tests/support/scripted_version.h"

namespace testing_support {

struct InProcessProgram {
  // The exit code of one run.
  int run() { return app::run_kv_inst2(console); }

  ScratchFolder folder;
  std::unique_ptr<platform::Dos> real = platform::make_dos(folder.path());
  FaultInjector faults{*real};
  ScriptedVersion version{faults, {5, 0}};
  ScriptedConsole console{version};
};

}  // namespace testing_support
