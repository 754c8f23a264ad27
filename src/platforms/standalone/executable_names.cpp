#include "platforms/standalone/executable_names.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "core/text.h"

namespace kelpo {

namespace fs = std::filesystem;

namespace {

// Words that mark a program that is not the game itself when a normalised
// stem begins or ends with one: in the middle they are part of a real name
// (UnityCrashHandler64 is kept only because its middle is not checked).
constexpr std::array<std::string_view, 17> kExcludedStems = {
    "unins",  "uninstall",    "uninstaller",   "setup",           "install",   "installer",
    "update", "updater",      "launcher",      "helper",          "reporter",  "crashhandler",
    "crashreporter", "crashpadhandler", "dxsetup", "vcredist", "redistributable",
};

// Program subfolders that say nothing about the game's name.
constexpr std::array<std::string_view, 10> kWrapperFolderNames = {
    "bin", "x64", "x86", "bin32", "bin64", "win32", "win64", "retail", "binaries", "shipping",
};

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

bool is_alphanumeric(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The full lower-case mapping of one character on its own (no context, so a
// capital sigma always becomes a small sigma).
void append_lower(std::string& out, UChar32 c) {
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, c);
  UChar lower[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(lower, 8, source, source_length, "", &status);
  if (U_FAILURE(status)) {
    append_utf8(out, static_cast<char32_t>(c));
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 mapped;
    U16_NEXT(lower, i, length, mapped);
    append_utf8(out, static_cast<char32_t>(mapped));
  }
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string text_of(const fs::path& path) { return path_text(path); }

// The folder's own name, normalised: the walk and the guesses compare
// folders by it.
std::string normalized_folder_name(const fs::path& folder) {
  return normalize_name(text_of(folder.filename()));
}

// A path written with a trailing separator ("D:\Games\") names the same
// folder as without it, but its components differ (a last, empty one).
fs::path without_trailing_separator(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool same_folder_text(const fs::path& a, const fs::path& b) {
  return without_trailing_separator(a.lexically_normal()) ==
         without_trailing_separator(b.lexically_normal());
}

// The parent of a folder, or nothing at the top (a root, or the first
// component of a relative path).
std::optional<fs::path> parent_folder(const fs::path& folder) {
  if (!folder.has_relative_path()) return std::nullopt;
  fs::path parent = folder.parent_path();
  if (parent.empty() || parent == folder) return std::nullopt;
  return parent;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto size = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < size) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, size, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  int32_t end = size;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

std::vector<std::string_view> trim_scan_directories(const std::vector<std::string>& scan_directories) {
  std::vector<std::string_view> trimmed;
  for (const std::string& entry : scan_directories) {
    const std::string_view text = trim_white_space(entry);
    if (!text.empty()) trimmed.push_back(text);
  }
  return trimmed;
}

std::string normalize_name(std::string_view text) {
  const std::string valid = lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(valid.data());
  const auto size = static_cast<int32_t>(valid.size());
  for (int32_t i = 0; i < size;) {
    const auto byte = static_cast<unsigned char>(valid[static_cast<size_t>(i)]);
    if (byte < 0x80) {  // the common case, without ICU
      ++i;
      if (byte >= 'A' && byte <= 'Z') out += static_cast<char>(byte - 'A' + 'a');
      else if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) out += static_cast<char>(byte);
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c >= 0 && is_alphanumeric(c)) append_lower(out, c);
  }
  return out;
}

std::optional<std::string> normalized_stem(const fs::path& path) {
  if (!path.has_filename()) return std::nullopt;
  return normalize_name(text_of(path.stem()));
}

bool is_candidate_executable(const fs::path& path) {
  if (!path.has_filename()) return false;
  const fs::path extension = path.extension();
  const std::optional<std::string> extension_text = unicode_path_text(extension);
  // The extension includes its full stop: ".exe".
  if (!extension_text || extension_text->size() != 4 ||
      !equals_ascii_case_insensitive(*extension_text, ".exe")) {
    return false;
  }
  const std::optional<std::string> stem = normalized_stem(path);
  if (!stem || stem->empty()) return false;
  return std::ranges::none_of(kExcludedStems, [&](std::string_view word) {
    return stem->starts_with(word) || stem->ends_with(word);
  });
}

bool is_skipped_directory(const fs::path& directory) {
  const std::optional<std::string> name = unicode_path_text(directory.filename());
  if (!name || name->empty()) return false;
  return name->front() == '.' || equals_ascii_case_insensitive(*name, "steamapps") ||
         equals_ascii_case_insensitive(*name, "compatdata");
}

std::optional<GameFolder> guess_game_folder(const fs::path& executable) {
  if (!executable.has_parent_path()) return std::nullopt;
  fs::path folder = executable.parent_path();
  while (folder.has_filename() &&
         std::ranges::find(kWrapperFolderNames, normalized_folder_name(folder)) !=
             kWrapperFolderNames.end()) {
    std::optional<fs::path> parent = parent_folder(folder);
    if (!parent) break;
    folder = std::move(*parent);
  }
  std::string name = text_of(folder.filename());
  if (name.empty()) {
    if (!executable.has_stem()) return std::nullopt;
    name = text_of(executable.stem());
  }
  return GameFolder{std::move(folder), std::move(name)};
}

std::optional<GameFolder> find_matching_ancestor(const fs::path& scan_root,
                                                 const fs::path& executable,
                                                 std::string_view stem) {
  if (stem.empty()) return std::nullopt;
  fs::path folder = executable.parent_path();
  for (;;) {
    if (!folder.empty() && normalized_folder_name(folder) == stem) {
      return GameFolder{folder, text_of(folder.filename())};
    }
    if (same_folder_text(folder, scan_root)) return std::nullopt;
    std::optional<fs::path> parent = parent_folder(folder);
    if (!parent) return std::nullopt;
    folder = std::move(*parent);
  }
}

}  // namespace kelpo
