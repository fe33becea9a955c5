// A configuration as the tests use it most: its section is ended by an
// empty line and lacks the required line; and the same patched.
#pragma once

#include <cstdint>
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
  std::string_view mark = order == host::ByteOrder::kLowFirst
                              ? host::kLowFirstMark
                              : host::kHighFirstMark;
  return std::string(mark) + units_in(order, units);
}

// The code units of UTF-8 text, or of WTF-8, whose unpaired surrogates
// stand as the three bytes of their code points.
inline std::u16string units_of_wtf8(std::string_view text) {
  std::u16string units;
  for (std::size_t at = 0; at < text.size();) {
    auto first = static_cast<unsigned char>(text[at]);
    std::size_t size = first < 0x80   ? 1
                       : first < 0xE0 ? 2
                       : first < 0xF0 ? 3
                                      : 4;
    std::uint32_t point = size == 1 ? first : first & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i)
      point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    if (point >= 0x10000) {
      units += static_cast<char16_t>(0xD800 | (point - 0x10000) >> 10);
      units += static_cast<char16_t>(0xDC00 | (point & 0x3FF));
    } else {
      units += static_cast<char16_t>(point);
    }
    at += size;
  }
  return units;
}

// The text, UTF-8 or WTF-8, as the engine saves it in UTF-16.
inline std::string in_utf16(
    std::string_view text,
    host::ByteOrder order = host::ByteOrder::kLowFirst) {
  return utf16(units_of_wtf8(text), order);
}

// The WTF-8 of code units: a surrogate pair as one code point, any other
// surrogate as the three bytes of its own.
inline std::string wtf8_of_units(std::u16string_view units) {
  std::string text;
  auto byte = [&](std::uint32_t value) { text += static_cast<char>(value); };
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t point = units[i];
    bool pair = (point & 0xFC00) == 0xD800 && i + 1 < units.size() &&
                (units[i + 1] & 0xFC00) == 0xDC00;
    if (pair)
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (point < 0x80) {
      byte(point);
    } else if (point < 0x800) {
      byte(0xC0 | point >> 6);
      byte(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      byte(0xE0 | point >> 12);
      byte(0x80 | (point >> 6 & 0x3F));
      byte(0x80 | (point & 0x3F));
    } else {
      byte(0xF0 | point >> 18);
      byte(0x80 | (point >> 12 & 0x3F));
      byte(0x80 | (point >> 6 & 0x3F));
      byte(0x80 | (point & 0x3F));
    }
  }
  return text;
}

// The same of ASCII text, a unit for each byte.
inline std::string utf16(
    std::string_view ascii,
    host::ByteOrder order = host::ByteOrder::kLowFirst) {
  return utf16(std::u16string(ascii.begin(), ascii.end()), order);
}

}  // namespace testing_support
