// A configuration as the tests use it most: its section is ended by an
// empty line and lacks the required line; and the same patched.
#pragma once

#include <string>
#include <string_view>

#include "host/utf16.h"

namespace testing_support {

inline const std::string kOriginal =
    "[Engine.GameEngine]\r\nCacheSizeMegs=4\r\n\r\n[Core.System]\r\n";
inline const std::string kPatched =
    "[Engine.GameEngine]\r\nCacheSizeMegs=4\r\n"
    "ServerPackages=StoneSpiralEditions\r\n\r\n[Core.System]\r\n";

// The same with LF line ends, as the engine's Linux builds save it.
inline const std::string kOriginalLf =
    "[Engine.GameEngine]\nCacheSizeMegs=4\n\n[Core.System]\n";

// Code units in two bytes each, in the byte order.
inline std::string units_in(host::ByteOrder order, std::u16string_view units) {
  std::string bytes;
  for (char16_t unit : units) {
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>(unit >> 8);
    bytes += order == host::ByteOrder::kLowFirst ? std::string{low, high}
                                                 : std::string{high, low};
  }
  return bytes;
}

// The text as the engine saves it in UTF-16: the mark of the byte order,
// FF FE for the low byte first and FE FF for the high, then its units.
inline std::string utf16(
    std::u16string_view units,
    host::ByteOrder order = host::ByteOrder::kLowFirst) {
  return std::string(order == host::ByteOrder::kLowFirst ? host::kLowFirstMark
                                                         : host::kHighFirstMark) +
         units_in(order, units);
}

// The same of ASCII text, a unit for each byte.
inline std::string utf16(
    std::string_view ascii,
    host::ByteOrder order = host::ByteOrder::kLowFirst) {
  return utf16(std::u16string(ascii.begin(), ascii.end()), order);
}

}  // namespace testing_support
