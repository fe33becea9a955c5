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

// Whether a run was cut short as it copied the work file over rune.ini:
// rune.ini holds what a cut copy of the work file leaves, and the work file
// is whole, exactly what patching the previous copy gives; both copies are
// the program's own. It reads those three files, runs no command and writes
// nothing.
bool finds_cut_install(host::Host& host);

// What a run would do, as a look at the folder tells it in its exit code.
enum CheckVerdict : int {
  kLinePresent = 0,
  kRunWouldChange = 1,
  kRunWouldChangeNothing = 2,
  kCannotTell = host::RunFrame::kLookFailed,
};

// In place of a run: reads rune.ini as a run reads it, through the same
// scan, and says in one line what a run would do with the required line.
// It writes nothing and runs no command; what only a run's commands find
// out (a full disk, a missing interpreter, a first backup that cannot be
// made) it does not tell.
CheckVerdict check_folder(host::Host& host);

}  // namespace patcher
