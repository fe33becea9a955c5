// The whole-file steps of the patch run, done by the command interpreter:
// the first backup, the install of the work file and its removal.
#pragma once

#include "host/host.h"
#include "patcher/run_files.h"

namespace patcher {

// Copies rune.ini to kvb_rune.bak while that backup is missing or empty;
// false when the copy does not hold rune.ini's bytes, and then the backup
// is empty again, or when the backup holds the bytes of someone who is
// neither the runner nor the configuration's owner.
bool make_first_backup(host::Host& host);

enum class Install { kInstalled, kNoPreviousCopy, kNotInstalled };
// Keeps rune.ini as kvb_rune.ini, then puts the work file in its place; the
// work file is not copied when the previous copy does not hold rune.ini's
// bytes.
Install install_work_file(host::Host& host);
// Gives the work file rune.ini's permission bits and copies it over
// rune.ini: done when rune.ini then holds exactly the work file's bytes,
// and it and the previous copy are on disk; not when the bits cannot be
// given. Alone, it completes an install cut short.
Install put_work_file_in_place(host::Host& host);
void remove_work_file(host::Host& host);

}  // namespace patcher
