// The scan of a line's bytes for the first byte that ends a run of ordinary
// bytes: CR, LF, NUL or Ctrl-Z. All four lie below 20h, and so do few
// ordinary bytes, so the scan picks out the bytes below 20h of sixteen or
// eight bytes at once and looks only at those one by one. Sixteen bytes at a
// time take the SSE2 instructions of targets that have them (every x86-64);
// elsewhere the eight-byte scan, plain C++, does the work.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

inline bool ends_run(char c) {
  return c == 0x0D || c == 0x0A || c == 0x00 || c == 0x1A;
}

namespace run_scan_parts {

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// The first byte that ends a run among the eight bytes from `at`, given
// the highest bit of each of them that lies below 20h; or nullptr.
inline const char* first_run_end(const char* at, std::uint64_t controls) {
  for (; controls != 0; controls &= controls - 1) {
    const char* control = at + std::countr_zero(controls) / 8;
    if (ends_run(*control)) return control;
  }
  return nullptr;
}

// Eight bytes, the first in the lowest bits.
inline std::uint64_t word_at(const char* at) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return word;
}

// The bytes of the word below 20h, each marked by its highest bit: a
// byte's low seven bits plus 60h reach 80h from 20h on, and no sum carries
// into the next.
inline std::uint64_t control_bytes(std::uint64_t word) {
  const std::uint64_t at_least_20h =
      ((word & kEachByte * 0x7F) + kEachByte * 0x60) | word;
  return ~at_least_20h & kEachByte * 0x80;
}

}  // namespace run_scan_parts

// The first byte from `at` on that ends a run, or `end`: eight bytes at a
// time, the last few one by one.
inline const char* run_end_by_8(const char* at, const char* end) {
  using namespace run_scan_parts;
  for (; end - at >= 8; at += 8)
    if (const char* found = first_run_end(at, control_bytes(word_at(at))))
      return found;
  return std::find_if(at, end, ends_run);
}

#if defined(__SSE2__)
// The same sixteen bytes at a time, the last few eight at a time: a byte is
// below 20h when it is its own minimum with 1Fh.
inline const char* run_end_by_16(const char* at, const char* end) {
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  for (auto blocks = static_cast<std::size_t>(end - at) / 16; blocks > 0;
       --blocks, at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i controls =
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_control), bytes);
    for (auto marks = static_cast<unsigned>(_mm_movemask_epi8(controls));
         marks != 0; marks &= marks - 1) {
      const char* control = at + std::countr_zero(marks);
      if (ends_run(*control)) return control;
    }
  }
  return run_end_by_8(at, end);
}
#else
inline const char* run_end_by_16(const char* at, const char* end) {
  return run_end_by_8(at, end);
}
#endif

}  // namespace host
