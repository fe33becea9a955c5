// The program put together: the host services over a platform, with the
// patch run as their main routine.
#pragma once

#include "platform/dos.h"

namespace app {

// Runs the program once over the platform; returns its exit code.
int run_kv_inst2(platform::Dos& dos);

}  // namespace app
