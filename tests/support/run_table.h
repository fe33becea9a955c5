// The runs that every build of the program must pass alike, whatever system
// it runs on: outcome for outcome the same message and the same files.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Runs the program once in the folder; returns its standard output.
using ProgramRunner = std::function<std::string(const std::string& folder)>;

// Runs every case of the table in a game folder whose path holds non-ASCII
// letters, and checks the output (the report's segment masked) and every
// file in the folder to the byte.
void check_run_table(const ProgramRunner& run);

}  // namespace testing_support
