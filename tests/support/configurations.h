// A configuration as the tests use it most: its section is ended by an
// empty line and lacks the required line; and the same patched.
#pragma once

#include <string>

namespace testing_support {

inline const std::string kOriginal =
    "[Engine.GameEngine]\r\nCacheSizeMegs=4\r\n\r\n[Core.System]\r\n";
inline const std::string kPatched =
    "[Engine.GameEngine]\r\nCacheSizeMegs=4\r\n"
    "ServerPackages=StoneSpiralEditions\r\n\r\n[Core.System]\r\n";

}  // namespace testing_support
