// UTF-16 as the engine saves a configuration: code units of two bytes in
// the order that the file's mark names, FF FE for the low byte first and
// FE FF for the high byte first. A line of them reaches the patch run as
// WTF-8, UTF-8 that carries an unpaired surrogate as the three bytes of its
// code point, so that every code unit comes back as it was.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

enum class ByteOrder { kLowFirst, kHighFirst };

inline constexpr std::string_view kLowFirstMark = "\xFF\xFE";
inline constexpr std::string_view kHighFirstMark = "\xFE\xFF";

template <ByteOrder order>
constexpr std::string_view kMark =
    order == ByteOrder::kLowFirst ? kLowFirstMark : kHighFirstMark;

// The unit at `at`, read in one load.
template <ByteOrder order>
inline unsigned unit_at(const char* at) {
  constexpr bool kNative = (order == ByteOrder::kLowFirst) ==
                           (std::endian::native == std::endian::little);
  std::uint16_t unit;
  std::memcpy(&unit, at, 2);
  if constexpr (!kNative)
    unit = static_cast<std::uint16_t>(unit << 8 | unit >> 8);
  return unit;
}

template <ByteOrder order>
inline void put_unit(char* at, unsigned unit) {
  char low = static_cast<char>(unit & 0xFF);
  char high = static_cast<char>(unit >> 8);
  at[0] = order == ByteOrder::kLowFirst ? low : high;
  at[1] = order == ByteOrder::kLowFirst ? high : low;
}

inline bool is_lead_surrogate(unsigned unit) {
  return (unit & 0xFC00) == 0xD800;
}
inline bool is_trail_surrogate(unsigned unit) {
  return (unit & 0xFC00) == 0xDC00;
}

namespace utf16_parts {

inline char* put_code_point(char* out, std::uint32_t point) {
  auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  if (point < 0x80) {
    *out++ = byte(point);
  } else if (point < 0x800) {
    *out++ = byte(0xC0 | point >> 6);
    *out++ = byte(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out++ = byte(0xE0 | point >> 12);
    *out++ = byte(0x80 | (point >> 6 & 0x3F));
    *out++ = byte(0x80 | (point & 0x3F));
  } else {
    *out++ = byte(0xF0 | point >> 18);
    *out++ = byte(0x80 | (point >> 12 & 0x3F));
    *out++ = byte(0x80 | (point >> 6 & 0x3F));
    *out++ = byte(0x80 | (point & 0x3F));
  }
  return out;
}

inline std::uint32_t pair_point(unsigned lead, unsigned trail) {
  return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

// The code point of the sequence at `text` and its size in bytes; a byte
// that starts no WTF-8 sequence is one of its own, the code point of its
// value.
struct Sequence {
  std::uint32_t point;
  std::size_t size;
};

inline Sequence sequence_at(const char* text, const char* end) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]));
  };
  std::uint32_t first = byte(0);
  std::size_t size = first >= 0xF0   ? 4
                     : first >= 0xE0 ? 3
                     : first >= 0xC0 ? 2
                                     : 1;
  if (size == 1 || static_cast<std::size_t>(end - text) < size)
    return {first, 1};
  std::uint32_t point = first & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {first, 1};
    point = point << 6 | (byte(i) & 0x3F);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[size] || point > 0x10FFFF) return {first, 1};
  return {point, size};
}

}  // namespace utf16_parts

#if defined(__SSE2__)
// Eight units at a time while they are ASCII characters, as they mostly
// are: each is its low byte.
template <ByteOrder order>
inline void put_ascii_wtf8(char*& out, const char*& units, const char* end) {
  const __m128i above_ascii =
      _mm_set1_epi16(order == ByteOrder::kLowFirst ? ~0x7F : ~0x7F00);
  for (; end - units >= 16; units += 16, out += 8) {
    __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    __m128i not_ascii = _mm_and_si128(eight, above_ascii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(not_ascii, _mm_setzero_si128())) !=
        0xFFFF)
      return;
    if constexpr (order == ByteOrder::kHighFirst)
      eight = _mm_srli_epi16(eight, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(eight, eight));
  }
}

// Eight bytes of text at a time while they are ASCII characters, each a
// unit of its own, as long as their units end before `stop`.
template <ByteOrder order>
inline void put_ascii_units(char*& out, const char* stop, const char*& text,
                            const char* end) {
  for (; end - text >= 8 && stop - out >= 16; text += 8, out += 16) {
    __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    if ((_mm_movemask_epi8(eight) & 0xFF) != 0) return;
    __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     order == ByteOrder::kLowFirst
                         ? _mm_unpacklo_epi8(eight, zero)
                         : _mm_unpacklo_epi8(zero, eight));
  }
}
#else
template <ByteOrder order>
inline void put_ascii_wtf8(char*&, const char*&, const char*) {}
template <ByteOrder order>
inline void put_ascii_units(char*&, const char*, const char*&, const char*) {}
#endif

// The WTF-8 form of `count` code units at `units`, written at `out`, which
// has room for three bytes a unit; returns its end. A lead surrogate whose
// trail follows makes one code point with it.
template <ByteOrder order>
inline char* put_wtf8(char* out, const char* units, std::size_t count) {
  using namespace utf16_parts;
  const char* end = units + 2 * count;
  put_ascii_wtf8<order>(out, units, end);
  while (units != end) {
    unsigned unit = unit_at<order>(units);
    units += 2;
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (is_lead_surrogate(unit) && units != end &&
               is_trail_surrogate(unit_at<order>(units))) {
      out = put_code_point(out, pair_point(unit, unit_at<order>(units)));
      units += 2;
    } else {
      out = put_code_point(out, unit);
    }
  }
  return out;
}

// Whether the WTF-8 bytes before `end`, `size` of them, end in a lead
// surrogate; if so, `lead` is it.
inline bool ends_in_lead(const char* end, std::size_t size, unsigned& lead) {
  if (size < 3) return false;
  auto byte = [&](int i) { return static_cast<unsigned char>(end[i]); };
  if (byte(-3) != 0xED || byte(-2) < 0xA0 || byte(-2) > 0xAF) return false;
  lead = 0xD000 | (byte(-2) & 0x3F) << 6 | (byte(-1) & 0x3F);
  return true;
}

// The WTF-8 of a pair whose lead was written as three bytes, in their place.
inline char* put_pair_over_lead(char* lead_bytes, unsigned lead,
                                unsigned trail) {
  return utf16_parts::put_code_point(lead_bytes,
                                     utf16_parts::pair_point(lead, trail));
}

// The code units of the WTF-8 text from `text` to `end`, written at `out`
// as long as it stands before `stop`, whole sequences at a time, so that
// they may end up to three bytes past it; `text` is moved past what was
// written, and the end of the units returned. A byte that starts no WTF-8
// sequence stands for the character of its own value, as in Latin-1. A
// byte of text never makes more than two bytes of units.
template <ByteOrder order>
inline char* put_units(char* out, const char* stop, const char*& text,
                       const char* end) {
  using namespace utf16_parts;
  put_ascii_units<order>(out, stop, text, end);
  while (text != end && out < stop) {
    auto first = static_cast<unsigned char>(*text);
    if (first < 0x80) {
      put_unit<order>(out, first);
      out += 2;
      ++text;
      continue;
    }
    Sequence sequence = sequence_at(text, end);
    text += sequence.size;
    if (sequence.point < 0x10000) {
      put_unit<order>(out, sequence.point);
      out += 2;
    } else {
      std::uint32_t above = sequence.point - 0x10000;
      put_unit<order>(out, 0xD800 | above >> 10);
      put_unit<order>(out + 2, 0xDC00 | (above & 0x3FF));
      out += 4;
    }
  }
  return out;
}

}  // namespace host
