// The whole-file steps of the patch run, done by the command interpreter:
// the first backup, the install of the work file and its removal.
#pragma once

#include "host/host.h"
#include "patcher/run_files.h"

namespace patcher {

// Copies rune.ini to kvb_rune.bak while that backup is missing or empty;
// false when the copy does not hold rune.ini's bytes, and then the backup
// is empty again.
bool make_first_backup(host::Host& host);
// Keeps rune.ini as kvb_rune.ini, then copies the work file over it.
void install_work_file(host::Host& host);
void remove_work_file(host::Host& host);
// Whether rune.ini now holds exactly the bytes of the work file.
bool work_file_installed(host::Host& host);

}  // namespace patcher
