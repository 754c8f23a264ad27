// The UTF-8 check of every text the shortcuts reader takes and the writer
// stores. Most texts of a shortcuts file are ASCII, so they are settled while
// their closing 0x00 is looked for, sixteen bytes at a time; the others go to
// simdjson's SIMD validator, which checks a non-ASCII name at memory speed
// instead of byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelpo {

// The next 0x00 byte in [p, end) (nullptr when there is none), and whether
// every byte before it is ASCII. Eight bytes at a time: most texts of a
// shortcuts file are short and ASCII, so this settles them in a few steps,
// with no call out and no second pass for the UTF-8 check.
struct TextScan {
  const char* nul;
  bool ascii;
};

inline TextScan scan_text(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t high = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time where SSE2 is there (every x86-64 processor).
  unsigned high_bits = 0;
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
    const auto highs = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (zero != 0) {
      const int index = std::countr_zero(zero);
      high_bits |= highs & ((1u << index) - 1);
      return {p + index, high_bits == 0};
    }
    high_bits |= highs;
  }
  if (high_bits != 0) high = kHighs;
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // The lowest byte flagged is the first 0x00 (flags above it may be
      // false, from the borrow).
      const std::uint64_t zero = (word - kOnes) & ~word & kHighs;
      if (zero != 0) {
        const int index = std::countr_zero(zero) / 8;
        const std::uint64_t before = index == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * index);
        high |= word & before;
        return {p + index, (high & kHighs) == 0};
      }
      high |= word;
    }
  }
  for (; p < end; ++p) {
    if (*p == '\0') return {p, (high & kHighs) == 0};
    high |= static_cast<unsigned char>(*p);
  }
  return {nullptr, (high & kHighs) == 0};
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). Thread-safe.
bool is_utf8_text(std::string_view text) noexcept;

// is_utf8_text for a text already known to hold a byte above 0x7F: the SIMD
// check alone, with no ASCII pass before it.
bool is_utf8_non_ascii_text(std::string_view text) noexcept;

// True when `text` can be stored as a text of the file as it is: well-formed
// UTF-8 without a 0x00 byte.
inline bool is_storable_text(std::string_view text) noexcept {
  const TextScan scan = scan_text(text.data(), text.data() + text.size());
  return scan.nul == nullptr && (scan.ascii || is_utf8_text(text));
}

}  // namespace kelpo
