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

// The same for this platform's program run by root, by the configuration's
// owner and by a member of its group, on a configuration that only its
// owner, its group or everyone may read or write, in a folder that the
// three may write, and in a setgid folder of another group: each file in
// the folder is checked with its owner, group and mode too. Only root may
// give files to the test users.
void check_permission_table();

}  // namespace testing_support
