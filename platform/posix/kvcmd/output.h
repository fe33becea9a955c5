// What kvcmd tells its user: DOS messages on standard output, each line
// ended by CR LF.
#pragma once

#include <string_view>

namespace kvcmd {

inline constexpr std::string_view kSyntaxError =
    "The syntax of the command is incorrect.";
inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kAccessDenied = "Access denied";
inline constexpr std::string_view kPathNotFound =
    "The system cannot find the path specified.";

void say(std::string_view line);

// From now on say says nothing: the command's output goes to NUL, which
// needs no device, and standard output stays open, so that no file opened
// later takes its number.
void mute();

// The DOS message for an errno value, as the backend maps it to DOS.
std::string_view reason(int error);

}  // namespace kvcmd
