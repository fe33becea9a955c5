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

}  // namespace testing_support
