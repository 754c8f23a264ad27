// Texts as Steam's built-in browser keeps them in its local storage.
//
// The browser stores every local-storage key and value with a leading
// encoding byte: 0x01 for Latin-1 (one byte per character, U+0000..U+00FF),
// 0x00 for UTF-16LE. The browser picks Latin-1 whenever every character fits.
// Reading a value as plain UTF-8 would turn each non-ASCII Latin-1 byte into
// U+FFFD and garble the user's own collection names when written back, so
// the collections writer decodes and re-encodes values with these helpers.
//
// All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "core/report.h"

namespace kelpo {

// How a stored text was encoded.
enum class StorageEncoding {
  Latin1,    // leading byte 0x01
  Utf16Le,   // leading byte 0x00
  Unmarked,  // any other first byte (or no byte): the whole value taken as UTF-8
};

struct StorageText {
  std::string text;  // UTF-8
  StorageEncoding encoding = StorageEncoding::Latin1;
};

// Decodes stored bytes into UTF-8 text. Fails, rather than substitute
// characters, on an odd number of UTF-16 bytes, an unpaired surrogate, or an
// unmarked value that is not valid UTF-8, so that a value is never written
// back changed.
Result<StorageText> decode_storage_text(std::string_view bytes);

// True when every character of the UTF-8 `text` is at most U+00FF.
bool fits_latin1(std::string_view text);

// Encodes the UTF-8 `text` with its leading byte: Latin-1 when the value had
// Latin-1 or no mark and every character fits, else UTF-16LE. Ill-formed
// UTF-8 in `text` is first replaced by U+FFFD.
std::string encode_storage_text(std::string_view text, StorageEncoding had);

}  // namespace kelpo
