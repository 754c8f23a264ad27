/*
 * Converts between bytes, paths and Unicode text, and formats operating-system errors. UTF-8
 * validation and lossy decoding share one scanner, utf8_sequence_length, and ill_formed_length
 * decides how far to skip past a bad sequence. path_text and lower_case build on lossy decoding.
 * On Windows paths are UTF-16 and go through ICU; elsewhere their native bytes are treated as
 * UTF-8.
 */
#include "core/text.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cerrno>

namespace kelpo {

// The {:?} format spec gives the escaped, double-quoted debug form of the text.
std::string quote(std::string_view text) { return fmt::format("{:?}", text); }

std::string quote_path(const std::filesystem::path& path) { return quote(path_text(path)); }

std::string os_error_text(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

namespace {

// Kind names follow the common portable vocabulary for I/O errors.
std::string_view errno_kind(int value) {
  switch (value) {
    case ENOENT: return "NotFound";
    case EACCES: case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOSPC: return "StorageFull";
    case EFBIG: return "FileTooLarge";
    case EROFS: return "ReadOnlyFilesystem";
    case EWOULDBLOCK: return "WouldBlock";
    case EBUSY: return "ResourceBusy";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case ETIMEDOUT: return "TimedOut";
    case ENOSYS: case ENOTSUP: return "Unsupported";
    default: return "Uncategorized";
  }
}

std::string_view error_kind(const std::error_code& error) {
#ifdef _WIN32
  // The system category holds Windows' own error codes; the generic one the
  // C runtime's errno values, which MinGW's std::filesystem reports (a file
  // where a folder should be is ENOTDIR there, not a Windows code).
  if (error.category() == std::system_category()) {
    switch (error.value()) {
      case 2: case 3: return "NotFound";  // file, path not found
      case 5: return "PermissionDenied";
      case 80: case 183: return "AlreadyExists";
      case 32: case 33: return "ResourceBusy";
      case 267: return "NotADirectory";  // ERROR_DIRECTORY
      default: return "Uncategorized";
    }
  }
#endif
  // Outside Windows, system-category codes are errno values too, so both categories map through
  // errno_kind; any other category is reported as Other.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return errno_kind(error.value());
  }
  return "Other";
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
size_t utf8_sequence_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  size_t length;
  // lo and hi bound only the second byte and are narrowed for lead bytes whose next byte must
  // exclude overlong forms, surrogates or code points above 0x10FFFF; for example E0 80 80 fails
  // because 80 is below A0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF never start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the input is ill-formed.
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return length;
}

// Bytes to skip for one ill-formed sequence: the maximal prefix of a valid
// sequence, at least one byte (the WHATWG / Unicode "maximal subpart" rule).
size_t ill_formed_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  // want is the length the lead byte promises; a byte that cannot lead gives 1, so it is skipped
  // alone.
  size_t want = (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
              : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 1;
  size_t i = 1;
  while (i < want && i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1) {
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // Stops at the first byte that cannot continue the sequence and leaves it unconsumed: E2 82 41
    // gives 2, and 41 is then read as its own character.
    if (b < lo || b > hi) break;
    ++i;
  }
  return i;
}

}  // namespace

std::string os_error_debug(const std::error_code& error) {
  return fmt::format("Os {{ code: {}, kind: {}, message: {:?} }}", error.value(),
                     error_kind(error), error.message());
}

// The range of the code point picks the 1 to 4 byte form; U+00E9 gives C3 A9, from 0xC0 | (0xE9 >>
// 6) and 0x80 | (0xE9 & 0x3F).
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t n = utf8_sequence_length(bytes);
    // Stops at the first sequence that fails; empty input counts as valid.
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    size_t n = utf8_sequence_length(bytes);
    if (n == 0) {
      // One replacement character stands for the whole maximal subpart, not one per byte.
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(ill_formed_length(bytes));
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

bool joins_previous(char32_t code_point) {
  if (code_point == 0x200D) return true;
  // U_GC_M_MASK covers the Mn, Mc and Me mark categories.
  return (U_GET_GC_MASK(static_cast<UChar32>(code_point)) & U_GC_M_MASK) != 0;
}

bool is_utf8_boundary(std::string_view text, std::size_t at) {
  // Only continuation bytes (10xxxxxx) lie inside a sequence; any position at or past the end
  // counts as a boundary.
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

bool has_unicode_form(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& units = path.native();
  // A high surrogate must be followed by a low one, and the pair is skipped as one unit; a low
  // surrogate on its own fails.
  for (std::size_t i = 0; i < units.size(); ++i) {
    const wchar_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
#else
  return is_valid_utf8(path.native());
#endif
}

std::optional<std::string> unicode_path_text(const std::filesystem::path& path) {
  if (!has_unicode_form(path)) return std::nullopt;
  return path_text(path);
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  // Unpaired surrogates become U+FFFD.
  icu::UnicodeString text(reinterpret_cast<const UChar*>(path.native().data()),
                          static_cast<int32_t>(path.native().size()));
  std::string out;
  text.toUTF8String(out);
  return out;
#else
  return lossy_utf8(path.native());
#endif
}

std::filesystem::path path_from_text(std::string_view text) {
#ifdef _WIN32
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return std::filesystem::path(
      std::wstring(reinterpret_cast<const wchar_t*>(wide.getBuffer()), wide.length()));
#else
  // On POSIX the path takes the bytes unchanged.
  return std::filesystem::path(std::string(text));
#endif
}

std::string lower_case(std::string_view text) {
  // The text is made well-formed before ICU sees it; the root locale applies no language-specific
  // rules, and a character may grow, as U+0130 becomes i plus a combining dot.
  std::string valid = lossy_utf8(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace kelpo
