// The real backend of the build in the process's current directory, for
// test doubles whose tests touch no file.
#pragma once

#include <memory>

#include "platform/dos.h"

namespace testing_support {

inline platform::Dos& real_platform() {
  static const std::unique_ptr<platform::Dos> dos = platform::make_dos();
  return *dos;
}

}  // namespace testing_support
