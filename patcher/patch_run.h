// The program's own work: the "[Engine.GameEngine]" section of rune.ini
// gets the line "ServerPackages=StoneSpiralEditions" unless it holds it.
#pragma once

#include "host/call_site.h"
#include "host/host.h"

namespace patcher {

// The patcher's code as the error report names it.
extern const host::Module kModule;

// Runs once, straight through, and ends the run with end_run.
void patch_run(host::Host& host);

}  // namespace patcher
