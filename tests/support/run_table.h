// The runs that every build of the program must pass alike, whatever system
// it runs on: outcome for outcome the same message and the same files.
#pragma once

#include <functional>
#include <string>

#include "tests/support/program_process.h"

namespace testing_support {

// Runs the program once in the folder; returns its standard output.
using ProgramRunner = std::function<std::string(const std::string& folder)>;
// Runs the program with --check in the folder.
using ProgramLook = std::function<ProgramRun(const std::string& folder)>;

// Runs every case of the table in a game folder whose path holds non-ASCII
// letters, and checks the output (the report's segment masked) and every
// file in the folder to the byte. Before the last run of each case the
// program looks with --check, which must leave every file as it was and
// give the verdict on the line that the run then gives.
void check_run_table(const ProgramRunner& run, const ProgramLook& look);

// The same for this platform's program run by root, by the configuration's
// owner and by a member of its group, on a configuration that only its
// owner, its group or everyone may read or write, in a folder that the
// three may write, and in a setgid folder of another group: each file in
// the folder is checked with its owner, group and mode too. Only root may
// give files to the test users.
void check_permission_table();

}  // namespace testing_support
