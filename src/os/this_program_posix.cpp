/*
 * Implements the executable path and the raw standard streams with POSIX calls. Reads and writes
 * cut short by a signal (EINTR) are retried, and other failures return errno as a system error.
 */
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "os/this_program.h"

namespace kelpo::os {

std::expected<std::filesystem::path, std::error_code> this_program_path() {
  char target[PATH_MAX];
  // readlink does not end the text with a null, so the returned length bounds the copy below.
  const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
  if (length < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  // A result that fills the whole buffer may have been cut short, so it is refused.
  if (static_cast<std::size_t>(length) >= sizeof target) {
    return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  }
  return std::filesystem::path(std::string(target, static_cast<std::size_t>(length)));
}

std::expected<std::string, std::error_code> read_standard_input(std::size_t limit) {
  std::string bytes;
  char buffer[1 << 16];
  // Reading goes on while at most `limit` bytes are held, so the last chunk can pass it. With
  // limit 10 and 20 bytes waiting, one read gets all 20, which are trimmed to 11.
  while (bytes.size() <= limit) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (bytes.size() > limit + 1) bytes.resize(limit + 1);
  return bytes;
}

std::expected<void, std::error_code> write_standard_output(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    // A short write leaves the rest of the span for the next pass.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace kelpo::os
