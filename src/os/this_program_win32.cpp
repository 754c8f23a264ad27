/*
 * Implements the executable path and the raw standard streams with Win32 handle calls. Failures
 * are turned into system error codes through the win32 helpers. The path grows its buffer until
 * the whole name fits. Input reads whole chunks until the end, the limit or a closed pipe. Output
 * writes in bounded chunks until every byte is gone.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "os/this_program.h"
#include "os/win32_text.h"

namespace kelpo::os {

std::expected<std::filesystem::path, std::error_code> this_program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the name was cut short, GetModuleFileNameW returns the full buffer size; a smaller
    // count is the whole path, without its null.
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return std::unexpected(win32::last_error());
    if (size < path.size()) {
      path.resize(size);
      return std::filesystem::path(path);
    }
    // The buffer doubles from MAX_PATH and stops at 32768 wide characters.
    if (path.size() >= 32768) return std::unexpected(win32::error_from(ERROR_INSUFFICIENT_BUFFER));
    path.resize(path.size() * 2);
  }
}

std::expected<std::string, std::error_code> read_standard_input(std::size_t limit) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // A process with no standard input handle reads as empty input, not as an error.
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  std::vector<char> buffer(1 << 16);
  // Same bound as the POSIX reader: one read may pass `limit`, and the result is trimmed to limit
  // + 1 bytes.
  while (bytes.size() <= limit) {
    DWORD read = 0;
    if (!ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;  // the writer closed it
      return std::unexpected(win32::error_from(error));
    }
    if (read == 0) break;
    bytes.append(buffer.data(), read);
  }
  if (bytes.size() > limit + 1) bytes.resize(limit + 1);
  return bytes;
}

std::expected<void, std::error_code> write_standard_output(std::span<const std::uint8_t> bytes) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // Unlike input, a missing output handle is a failure.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return std::unexpected(win32::error_from(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    DWORD written = 0;
    // At most 1 MiB goes to each WriteFile call, so the count fits a DWORD; the loop writes what
    // is left.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(output, bytes.data(), chunk, &written, nullptr)) return std::unexpected(win32::last_error());
    bytes = bytes.subspan(written);
  }
  return {};
}

}  // namespace kelpo::os
