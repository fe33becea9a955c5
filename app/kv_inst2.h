// The program put together: the host services over a platform, with the
// patch run as their main routine.
#pragma once

#include <span>
#include <string_view>

#include "platform/dos.h"

namespace app {

// Runs the program once over the platform; returns its exit code. Given
// arguments, it only answers them or looks at the folder (app/arguments.h)
// and changes nothing.
int run_kv_inst2(platform::Dos& dos,
                 std::span<const std::string_view> arguments = {});

}  // namespace app
