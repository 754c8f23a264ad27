#include "shortcuts_vdf/utf8_check.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace kelpo {
namespace {

bool is_all_ascii(std::string_view text) noexcept {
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

}  // namespace

bool is_utf8_text(std::string_view text) noexcept {
  return is_all_ascii(text) || is_utf8_non_ascii_text(text);
}

bool is_utf8_non_ascii_text(std::string_view text) noexcept {
  return simdjson::validate_utf8(text.data(), text.size());
}

}  // namespace kelpo
