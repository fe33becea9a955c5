// System calls that a signal may interrupt.
#pragma once

#include <cerrno>

namespace platform::posix {

// Makes the call again for as long as it fails with EINTR; its last result.
template <class SystemCall>
auto retry_on_interrupt(SystemCall call) {
  decltype(call()) result;
  do result = call();
  while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace platform::posix
