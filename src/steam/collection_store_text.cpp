/*
 * Converts browser local-storage values between their marked byte form and UTF-8 text.
 * decode_storage_text reads the leading mark and turns the rest into UTF-8. It also reports which
 * encoding the value had, so that encode_storage_text can write the value back as Latin-1 when
 * allowed and every code point fits, else as UTF-16LE. Encoding first passes the text through
 * lossy_utf8, so the code-point walker only ever sees well-formed input.
 */
#include "steam/collection_store_text.h"

#include <fmt/format.h>

#include <cstdint>

#include "core/text.h"

namespace kelpo {
namespace {

constexpr char kLatin1Mark = '\x01';
constexpr char kUtf16Mark = '\x00';

// Calls `fn` with each code point of well-formed UTF-8 `text`.
template <typename Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone sets the length and continuation bytes are not checked, so the input
    // must already be well-formed.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Example: "é" is C3 A9, giving 0xC3 & 0x1F = 0x03, then (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    fn(c);
    i += length;
  }
}

// True when every code point of well-formed UTF-8 `text` is at most U+00FF.
bool well_formed_fits_latin1(std::string_view text) {
  bool fits = true;
  for_each_code_point(text, [&](char32_t c) { fits = fits && c <= 0xFF; });
  return fits;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each byte is appended as the code point of the same value, so 0xE9 becomes C3 A9.
  for (char b : bytes) append_utf8(out, static_cast<unsigned char>(b));
  return out;
}

Result<std::string> utf16le_to_utf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) {
    return fail(fmt::format("UTF-16 text of odd length {}", bytes.size()));
  }
  std::string out;
  out.reserve(bytes.size());
  auto unit_at = [&](size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t unit = unit_at(i);
    // The bound check makes sure both bytes of a following low unit exist. Example: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        // Steps past the low unit; the loop's own += 2 then moves to the next unit.
        i += 2;
        continue;
      }
    }
    // This is reached by a high surrogate with no low unit after it, or by a lone low surrogate.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      return fail(fmt::format("unpaired UTF-16 surrogate at byte {}", i));
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace

Result<StorageText> decode_storage_text(std::string_view bytes) {
  if (!bytes.empty() && bytes.front() == kLatin1Mark) {
    return StorageText{latin1_to_utf8(bytes.substr(1)), StorageEncoding::Latin1};
  }
  if (!bytes.empty() && bytes.front() == kUtf16Mark) {
    auto text = utf16le_to_utf8(bytes.substr(1));
    if (!text) return std::unexpected(std::move(text.error()));
    return StorageText{std::move(*text), StorageEncoding::Utf16Le};
  }
  if (!is_valid_utf8(bytes)) return fail("stored text without an encoding mark is not valid UTF-8");
  return StorageText{std::string(bytes), StorageEncoding::Unmarked};
}

// Ill-formed bytes become U+FFFD first, so they count as not fitting.
bool fits_latin1(std::string_view text) { return well_formed_fits_latin1(lossy_utf8(text)); }

std::string encode_storage_text(std::string_view text, StorageEncoding had) {
  const std::string valid = lossy_utf8(text);
  std::string out;
  // A UTF-16LE value stays UTF-16LE even when every character would fit; a Latin-1 or unmarked
  // value becomes Latin-1.
  if (had != StorageEncoding::Utf16Le && well_formed_fits_latin1(valid)) {
    out.reserve(valid.size() + 1);
    out += kLatin1Mark;
    for_each_code_point(valid, [&](char32_t c) { out += static_cast<char>(c); });
    return out;
  }
  out.reserve(valid.size() * 2 + 1);
  out += kUtf16Mark;
  auto put_unit = [&](char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
  };
  for_each_code_point(valid, [&](char32_t c) {
    // Example: 0x1F600 splits into 0xD83D and 0xDE00, each written low byte first.
    if (c >= 0x10000) {
      put_unit(0xD800 + ((c - 0x10000) >> 10));
      put_unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put_unit(c);
    }
  });
  return out;
}

}  // namespace kelpo
