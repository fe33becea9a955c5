// The program run in the test's own process: the real backend in a
// scratch folder, stacked with a scripted console on the outside.
#pragma once

#include <span>
#include <string_view>

#include "app/kv_inst2.h"
#include "tests/support/double_stack.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_console.h"

namespace testing_support {

struct InProcessProgram {
  // The exit code of one run, with those arguments.
  int run(std::span<const std::string_view> arguments = {}) {
    return app::run_kv_inst2(console, arguments);
  }

  ScratchFolder folder;
  DoubleStack<ScriptedConsole> stack{folder.path()};
  FaultInjector& faults = stack.faults;
  ScriptedVersion& version = stack.version;
  ScriptedConsole& console = stack.dos;
};

}  // namespace testing_support
