// The commands of kvcmd that work on files. Names are looked up the way
// the program looks them up: without regard to the case of the letters.
// Each command reports on standard output and returns whether it succeeded;
// it is handed as many arguments as it takes.
#pragma once

#include <span>
#include <string>

#include "platform/posix/kvcmd/command_line.h"

namespace kvcmd {

// COPY SOURCE TARGET: replaces TARGET, a file or nothing, with a copy of
// SOURCE's bytes.
bool copy_command(std::span<const std::string> arguments);

// DEL NAME and ERASE NAME.
bool delete_command(std::span<const std::string> arguments);

// Sends standard output to the target: a file, or the device NUL, which
// mutes it.
bool redirect_output(const Redirection& redirection);

}  // namespace kvcmd
