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

// The same with LF line ends, as the engine's Linux builds save it.
inline const std::string kOriginalLf =
    "[Engine.GameEngine]\nCacheSizeMegs=4\n\n[Core.System]\n";

// The text as the engine saves it in UTF-16: the mark FF FE, then each
// character in two bytes, the low first.
inline std::string utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes += {c, '\0'};
  return bytes;
}

}  // namespace testing_support
