#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "os/path_identity.h"
#include "os/win32_text.h"

namespace kelpo::os {

namespace fs = std::filesystem;

namespace {

// GetFinalPathNameByHandleW answers in the "\\?\" form; callers, messages
// and stored settings use the plain drive or UNC form.
std::wstring without_long_path_prefix(std::wstring text) {
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLong = L"\\\\?\\";
  if (std::wstring_view(text).starts_with(kUnc)) return L"\\\\" + text.substr(kUnc.size());
  if (std::wstring_view(text).starts_with(kLong)) return text.substr(kLong.size());
  return text;
}

}  // namespace

fs::path canonical_path(const fs::path& path, std::error_code& error) {
  error.clear();
  // The system would see only the part before a NUL: another folder.
  if (path.native().find(L'\0') != fs::path::string_type::npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  // Opening with no access right reads no data and works for folders too
  // (backup semantics); every sharing mode lets others go on using the file.
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = win32::last_error();
    return {};
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                   static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      error = win32::last_error();
      CloseHandle(handle);
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.assign(length, L'\0');  // `length` counts the terminating NUL here
  }
  CloseHandle(handle);
  return fs::path(without_long_path_prefix(std::move(buffer)));
}

bool is_link_entry(const fs::directory_entry& entry, std::error_code& error) {
  error.clear();
  WIN32_FIND_DATAW data;
  const HANDLE found = FindFirstFileW(entry.path().c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) {
    error = win32::last_error();
    return false;
  }
  FindClose(found);
  return is_link_attributes(data.dwFileAttributes, data.dwReserved0);
}

bool is_link_attributes(unsigned long attributes, unsigned long reparse_tag) {
  // The tag is meaningful only when the entry is a reparse point at all.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

}  // namespace kelpo::os
