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

// True when every byte of `text` is ASCII (below 0x80), read eight bytes at
// a time.
inline bool is_ascii_text(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080u) == 0;
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). Thread-safe.
bool is_utf8_text(std::string_view text) noexcept;

// is_utf8_text for a text already known to hold a byte above 0x7F: the SIMD
// check alone, with no ASCII pass before it.
bool is_utf8_non_ascii_text(std::string_view text) noexcept;

// True when `text` can be stored as a text of the file as it is:
// well-formed UTF-8 without a 0x00 byte. Its bytes are read in whole words,
// the last one overlapping the one before it, so a short text costs no
// byte-by-byte loop.
inline bool is_storable_text(std::string_view text) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const char* p = text.data();
  const std::size_t n = text.size();
  // (word - ones) & ~word & highs is not 0 exactly when a byte is 0x00.
  auto has_zero = [](std::uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
  auto word_at = [p](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, p + at, 8);
    return word;
  };
  bool zero = false;
  bool high = false;
#if defined(__SSE2__)
  if (n >= 16) {
    __m128i zeros = _mm_setzero_si128();
    __m128i highs = _mm_setzero_si128();
    auto take = [&](std::size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(block, _mm_setzero_si128()));
      highs = _mm_or_si128(highs, block);
    };
    for (std::size_t at = 0; at + 16 <= n; at += 16) take(at);
    take(n - 16);
    zero = _mm_movemask_epi8(zeros) != 0;
    high = _mm_movemask_epi8(highs) != 0;
  } else
#endif
  if (n >= 8) {
    std::uint64_t any = 0;
    for (std::size_t at = 0; at + 8 <= n; at += 8) {
      const std::uint64_t word = word_at(at);
      zero = zero || has_zero(word);
      any |= word;
    }
    const std::uint64_t last = word_at(n - 8);
    zero = zero || has_zero(last);
    high = ((any | last) & kHighs) != 0;
  } else {
    // Fewer than eight bytes: padded with 0x01, which is neither 0x00 nor
    // above 0x7F.
    std::uint64_t word = kOnes;
    if (n != 0) std::memcpy(&word, p, n);
    zero = has_zero(word);
    high = (word & kHighs) != 0;
  }
  return !zero && (!high || is_utf8_non_ascii_text(text));
}

}  // namespace kelpo
