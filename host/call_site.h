// The error location: where the patch run called the host operation that
// failed. Each operation that the patch run calls takes the call's source
// location as a defaulted last argument and notes it first; operations
// that host code calls internally are not noted, so a failure deep down is
// located at the patch run's call.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string_view>

namespace host {

using Where = std::source_location;

// The code of the main routine: its module name and its source files in
// the order of its listing, each as a path with "/" between the folders.
struct Module {
  std::string_view name;
  std::span<const std::string_view> files;
};

// The latest call noted. Every line read and written notes its call, so
// noting is kept to one store that the compiler can put in place.
inline Where latest_call;

inline void note_call(const Where& where) { latest_call = where; }

// The offset of the latest noted call in the module's code: its line,
// with each file of the listing 400h lines further on than the one
// before, so that the offsets rise in the order in which the calls stand.
std::uint16_t call_offset(const Module& module);

}  // namespace host
