// Run-time errors as the tests catch them.
#pragma once

#include "host/run_error.h"
#include "host/text_files.h"

namespace testing_support {

// The run-time error number that the action raised, or 0 when it raised
// none.
template <class Action>
int error_of(Action&& action) {
  try {
    action();
  } catch (const host::RunError& error) {
    return error.number;
  }
  return 0;
}

// Closes every file still open. A failing close frees its file, so each
// round gets further.
inline void close_every_file(host::TextFiles& files) {
  for (int round = 0; round <= host::TextFiles::kMaxFileNumber; ++round)
    if (error_of([&] { files.close_all_files(); }) == 0) return;
}

}  // namespace testing_support
