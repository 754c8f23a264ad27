#include "os/read_file.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include "os/win32_text.h"
#endif

namespace kelpo::os {

#ifdef _WIN32

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  // Share every access, deletion included: a launcher that removes one of its
  // records while we read it must not fail because of us.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
      std::error_code ignored;
      if (std::filesystem::is_directory(path, ignored)) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
      }
    }
    return std::unexpected(win32::error_from(code));
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(file);
      return std::unexpected(win32::error_from(code));
    }
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  CloseHandle(file);
  return bytes;
}

#else

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  std::FILE* file = std::fopen(path.c_str(), "rbe");  // e: close on exec
  if (!file) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int saved = errno;
  std::fclose(file);
  if (failed) return std::unexpected(std::error_code(saved ? saved : EIO, std::generic_category()));
  return bytes;
}

#endif

}  // namespace kelpo::os
