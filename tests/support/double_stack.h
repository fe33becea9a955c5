// The one way to stack test doubles over the real backend. From the inside
// out:
//   real     the real backend, in the test's folder (by default the
//            process's current one);
//   faults   a FaultInjector right over it, so that it counts and fails
//            exactly the calls that reach the system;
//   version  a ScriptedVersion, which reports the backend's DOS version
//            until a test sets another;
//   dos      the test's own double, which the code under test is given.
// The order matters because an outer double answers some calls itself: a
// ScriptedConsole keeps what goes to standard output and never passes it
// on, so the injector counts and fails the writes to files alone. Below the
// injector, the console's writes would count as the nth write, and a
// failure meant for a file would hit standard output instead.
#pragma once

#include <memory>
#include <string>

#include "tests/support/dos_wrapper.h"
#include "tests/support/fault_injector.h"
#include "tests/support/scripted_version.h"

namespace testing_support {

template <class Outer = DosWrapper>
struct DoubleStack {
  DoubleStack() = default;
  explicit DoubleStack(const std::string& folder)
      : real(platform::make_dos(folder)) {}

  std::unique_ptr<platform::Dos> real = platform::make_dos();
  FaultInjector faults{*real};
  ScriptedVersion version{faults, faults.version()};
  Outer dos{version};
};

}  // namespace testing_support
