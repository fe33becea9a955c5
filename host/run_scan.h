// The scan of a reading buffer for the bytes that end a run of ordinary
// bytes: CR, LF, NUL and Ctrl-Z. All four lie below 20h, and so do few
// ordinary bytes, so when a block comes in its bytes below 20h are marked
// once, one bit each, and a run then ends at the first marked byte that is
// one of the four. The marks are taken sixteen bytes at a time with the SSE2
// instructions of targets that have them (every x86-64); elsewhere the
// eight-byte scan, plain C++, takes them.
//
// UTF-16 text has its own scan, for in it every ASCII character holds a 00
// byte: a run of ordinary code units ends at a unit of one of the four
// values, and its units below 0020h are marked, each at the bit of its first
// byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/utf16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

// A byte, or a code unit's value: one rule, compiled for each, as the byte
// scan is faster on a char.
template <typename Value>
inline bool ends_run(Value value) {
  return value == 0x0D || value == 0x0A || value == 0x00 || value == 0x1A;
}

// Marks of 64 bytes: bit i of a word is set when byte i is below 20h.
constexpr std::size_t kBytesPerMarks = 64;

namespace run_scan_parts {

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// Eight bytes, the first in the lowest bits.
inline std::uint64_t word_at(const char* at) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return word;
}

// The bytes of the word below 20h, one bit each: a byte's low seven bits
// plus 60h reach 80h from 20h on, and no sum carries into the next, which
// leaves the highest bit of each byte below 20h clear; the multiplication
// brings those eight bits together in the top byte, the first lowest.
inline unsigned controls_of_8(std::uint64_t word) {
  const std::uint64_t at_least_20h =
      ((word & kEachByte * 0x7F) + kEachByte * 0x60) | word;
  const std::uint64_t highest_bits = ~at_least_20h & kEachByte * 0x80;
  return static_cast<unsigned>(((highest_bits >> 7) * 0x0102040810204080) >>
                               56);
}

}  // namespace run_scan_parts

// The marks of the 64 bytes from `at`, eight bytes at a time.
inline std::uint64_t marks_by_8(const char* at) {
  using namespace run_scan_parts;
  std::uint64_t marks = 0;
  for (std::size_t i = 0; i < kBytesPerMarks; i += 8)
    marks |= std::uint64_t{controls_of_8(word_at(at + i))} << i;
  return marks;
}

#if defined(__SSE2__)
// The same sixteen bytes at a time: a byte is below 20h when taking 1Fh from
// it leaves nothing, the difference stopping at 0.
inline std::uint64_t marks_by_16(const char* at) {
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  std::uint64_t marks = 0;
  for (std::size_t i = 0; i < kBytesPerMarks; i += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    const __m128i controls = _mm_cmpeq_epi8(
        _mm_subs_epu8(bytes, highest_control), _mm_setzero_si128());
    marks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(controls))}
             << i;
  }
  return marks;
}
#else
inline std::uint64_t marks_by_16(const char* at) { return marks_by_8(at); }
#endif

// The marks of the 32 code units in the 64 bytes from `at`, one at a time.
template <ByteOrder order>
inline std::uint64_t unit_marks_by_2(const char* at) {
  std::uint64_t marks = 0;
  for (std::size_t i = 0; i < kBytesPerMarks; i += 2)
    marks |= std::uint64_t{unit_at<order>(at + i) < 0x20} << i;
  return marks;
}

#if defined(__SSE2__)
// The same eight at a time, as the bytes are marked, but in units of two
// bytes; of the two bits of each unit the first stays.
template <ByteOrder order>
inline std::uint64_t unit_marks_by_16(const char* at) {
  constexpr std::uint64_t kFirstBytes = 0x5555555555555555;
  const __m128i highest_control = _mm_set1_epi16(0x1F);
  std::uint64_t marks = 0;
  for (std::size_t i = 0; i < kBytesPerMarks; i += 16) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    if constexpr (order == ByteOrder::kHighFirst)
      units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    const __m128i controls = _mm_cmpeq_epi16(
        _mm_subs_epu16(units, highest_control), _mm_setzero_si128());
    marks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(controls))}
             << i;
  }
  return marks & kFirstBytes;
}
#else
template <ByteOrder order>
inline std::uint64_t unit_marks_by_16(const char* at) {
  return unit_marks_by_2<order>(at);
}
#endif

// The first marked place from `from` on, before `fill`, at which
// `ends_run_at` finds the end of a run, or `fill`, in bytes whose marks are
// given for every 64 bytes up to `fill`.
template <typename EndsRunAt>
inline std::size_t first_end(const char* bytes, const std::uint64_t* marks,
                             std::size_t from, std::size_t fill,
                             EndsRunAt ends_run_at) {
  if (from >= fill) return fill;
  // The marks left to look at, the lowest bit that of the byte at `base`.
  std::size_t base = from;
  std::uint64_t left = marks[from / kBytesPerMarks] >> from % kBytesPerMarks;
  for (;;) {
    for (; left != 0; left &= left - 1) {
      std::size_t at = base + static_cast<unsigned>(std::countr_zero(left));
      if (at >= fill) return fill;
      if (ends_run_at(bytes + at)) return at;
    }
    base = (base / kBytesPerMarks + 1) * kBytesPerMarks;
    if (base >= fill) return fill;
    left = marks[base / kBytesPerMarks];
  }
}

// The first byte from `from` on, before `fill`, that ends a run, or `fill`.
inline std::size_t run_end(const char* bytes, const std::uint64_t* marks,
                           std::size_t from, std::size_t fill) {
  return first_end(bytes, marks, from, fill,
                   [](const char* at) { return ends_run(*at); });
}

// The first code unit from `from` on, an even place, before `fill`, that
// ends a run of units, or `fill`.
template <ByteOrder order>
inline std::size_t unit_run_end(const char* bytes, const std::uint64_t* marks,
                                std::size_t from, std::size_t fill) {
  return first_end(bytes, marks, from, fill, [](const char* at) {
    return ends_run(unit_at<order>(at));
  });
}

}  // namespace host
