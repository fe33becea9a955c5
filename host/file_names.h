// Resolved names: the full upper-case path by which two names are known to
// name the same file, whatever their letter case.
#pragma once

#include <string>
#include <string_view>

namespace platform {
class Dos;
}

namespace host {

// Raises error 52 for an empty name and error 64 for a name that DOS
// refuses (a control byte, one of "+,;<=>[]| or a double quote, a colon
// after the drive, a wildcard in the last component, or a result longer
// than the platform allows).
std::string resolve_name(std::string_view name, platform::Dos& dos);

}  // namespace host
