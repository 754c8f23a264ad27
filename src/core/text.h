// Text helpers shared by every subsystem: the quoted (debug) form of a text,
// the plain and detailed forms of an operating-system error, lossy UTF-8 for
// path texts and bytes read from files, and full Unicode lower-casing.
//
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelpo {

// `text` between double quotes with backslashes, double quotes and control
// characters escaped: "C:\\Games\\x".
std::string quote(std::string_view text);

// The quoted form of a path's text.
std::string quote_path(const std::filesystem::path& path);

// The system's text for an error, with its code: "No such file or directory (os error 2)".
std::string os_error_text(const std::error_code& error);

// The detailed form of an error: its code, kind and message:
// Os { code: 2, kind: NotFound, message: "No such file or directory" }
std::string os_error_debug(const std::error_code& error);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The UTF-8 byte-order mark some editors put at the start of a text file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without a leading UTF-8 byte-order mark.
inline std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return text;
}

// Appends the UTF-8 form of one code point (below 0x110000) to `out`.
void append_utf8(std::string& out, char32_t code_point);

// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True when `at` is the end of `text` or the first byte of a UTF-8 sequence,
// so cutting there leaves whole characters on both sides.
bool is_utf8_boundary(std::string_view text, std::size_t at);

// True for a code point that belongs to the character before it rather than
// starting one: a combining mark (general category M: accents, vowel signs,
// variation selectors) or a zero-width joiner. A break never goes before one.
bool joins_previous(char32_t code_point);

// True when the path has an exact Unicode form: valid UTF-8 on POSIX, UTF-16
// without unpaired surrogates on Windows.
bool has_unicode_form(const std::filesystem::path& path);

// The path's UTF-8 text, or nothing when part of it has no Unicode form.
std::optional<std::string> unicode_path_text(const std::filesystem::path& path);

// A path as UTF-8 text; every part without a Unicode form becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text (the inverse of path_text for valid text).
std::filesystem::path path_from_text(std::string_view text);

// Full Unicode lower-case mapping (one character may become several).
// Ill-formed input is first made well-formed with lossy_utf8.
std::string lower_case(std::string_view text);

}  // namespace kelpo
