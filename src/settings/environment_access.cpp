/*
 * Lists the whole process environment as UTF-8 name and value pairs. On Windows it walks the wide
 * environment block and narrows each part strictly. Elsewhere it reads environ and checks each
 * part for valid UTF-8. Either way an entry whose name or value cannot be converted is dropped,
 * and entries keep the system's order.
 */
#include "settings/environment_access.h"

#include "core/text.h"

#ifdef _WIN32
#include "os/win32_text.h"
#else
// Declared here because none of the included headers declare the POSIX environ variable.
extern char** environ;
#endif

namespace kelpo {

std::vector<std::pair<std::string, std::string>> settings_env_vars() {
  std::vector<std::pair<std::string, std::string>> out;
#ifdef _WIN32
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  // The block is a run of NUL-terminated entries that ends with an empty entry; the loop stops at
  // that empty entry.
  for (const wchar_t* entry = block; *entry != L'\0';) {
    std::wstring_view line(entry);
    // The cursor moves past the entry's NUL before any continue, so a skipped entry cannot stall
    // the loop.
    entry += line.size() + 1;
    // Entries such as "=C:=C:\Games" hold the per-drive folders; skip them.
    const size_t equals = line.find(L'=', 1);
    if (line.empty() || line[0] == L'=' || equals == std::wstring_view::npos) continue;
    auto name = os::win32::narrow(line.substr(0, equals), /*strict=*/true);
    auto value = os::win32::narrow(line.substr(equals + 1), /*strict=*/true);
    if (name && value) out.emplace_back(std::move(*name), std::move(*value));
  }
  // The block is freed only after the walk, because the views point into it.
  FreeEnvironmentStringsW(block);
#else
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view line(*entry);
    const size_t equals = line.find('=');
    // An entry with no '=' or with an empty name (equals at 0) is skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    std::string_view name = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    if (is_valid_utf8(name) && is_valid_utf8(value)) out.emplace_back(name, value);
  }
#endif
  return out;
}

}  // namespace kelpo
