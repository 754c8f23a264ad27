#include "os/environment.h"

#include <windows.h>

#include "os/win32_text.h"

namespace kelpo::os {

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring wide_name = win32::widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                               static_cast<DWORD>(value.size()));
    if (size == 0) {
      // Zero is both "unset" and "set to the empty text".
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return win32::narrow(value, /*strict=*/true);
    }
    value.resize(size);  // too small: `size` includes the terminating zero
  }
}

std::vector<std::pair<std::string, std::string>> all_env_vars() {
  std::vector<std::pair<std::string, std::string>> out;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    std::wstring_view line(entry);
    entry += line.size() + 1;
    // Entries such as "=C:=C:\Games" hold the per-drive folders; skip them.
    const size_t equals = line.find(L'=', 1);
    if (line.empty() || line[0] == L'=' || equals == std::wstring_view::npos) continue;
    auto name = win32::narrow(line.substr(0, equals), /*strict=*/true);
    auto value = win32::narrow(line.substr(equals + 1), /*strict=*/true);
    if (name && value) out.emplace_back(std::move(*name), std::move(*value));
  }
  FreeEnvironmentStringsW(block);
  return out;
}

}  // namespace kelpo::os
