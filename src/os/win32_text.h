// UTF-8 <-> UTF-16 conversions for the Win32 bodies of the operating-system
// layer. Windows-only; every function is pure and thread-safe.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelpo::os::win32 {

// UTF-8 text as UTF-16; ill-formed bytes become U+FFFD.
inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// UTF-16 text as UTF-8; with `strict`, an unpaired surrogate gives nullopt,
// otherwise it becomes U+FFFD.
inline std::optional<std::string> narrow(std::wstring_view text, bool strict) {
  if (text.empty()) return std::string();
  const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

inline std::string narrow_lossy(std::wstring_view text) { return *narrow(text, false); }

inline std::error_code last_error() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

inline std::error_code error_from(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category());
}

}  // namespace kelpo::os::win32

#endif  // _WIN32
