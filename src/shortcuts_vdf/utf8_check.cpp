/*
 * Checks that text is well-formed UTF-8: all-ASCII text passes on a cheap word scan, and anything
 * else goes to simdjson's validator.
 */
#include "shortcuts_vdf/utf8_check.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace kelpo {
bool is_utf8_text(std::string_view text) noexcept {
  return is_ascii_text(text) || is_utf8_non_ascii_text(text);
}

bool is_utf8_non_ascii_text(std::string_view text) noexcept {
  return simdjson::validate_utf8(text.data(), text.size());
}

}  // namespace kelpo
