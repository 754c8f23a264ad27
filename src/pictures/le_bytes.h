// Little-endian fields and four-letter tags, as the picture containers
// (RIFF for WebP, BMP's headers) store them. Each reads from a pointer the
// caller has checked: `p` must have as many bytes as the field.
#pragma once

#include <cstdint>
#include <cstring>

namespace kelpo::le_bytes {

inline std::uint32_t u24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

inline std::uint32_t u32(const std::uint8_t* p) { return u24(p) | static_cast<std::uint32_t>(p[3]) << 24; }

// True when the four bytes at `p` spell `tag` ("RIFF", "VP8X", ...).
inline bool tag_is(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace kelpo::le_bytes
