// A platform that forwards to another one but reports another DOS version.
#pragma once

#include "tests/support/dos_wrapper.h"

namespace testing_support {

class ScriptedVersion : public DosWrapper {
 public:
  ScriptedVersion(platform::Dos& target, platform::DosVersion reported)
      : DosWrapper(target), reported(reported) {}

  platform::DosVersion reported;

  platform::DosVersion version() override { return reported; }
};

}  // namespace testing_support
