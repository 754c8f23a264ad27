// The UTF-8 check of every text the shortcuts reader takes and the writer
// stores. Most texts of a shortcuts file are ASCII, so they are settled eight
// bytes at a time; the others go to simdjson's SIMD validator, which checks a
// long non-ASCII name at memory speed instead of byte by byte.
#pragma once

#include <string_view>

namespace kelpo {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). Thread-safe.
bool is_utf8_text(std::string_view text) noexcept;

}  // namespace kelpo
