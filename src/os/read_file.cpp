#include "os/read_file.h"

#include <cerrno>
#include <cstdio>

namespace kelpo::os {

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
#ifdef _WIN32
  std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rbe");  // e: close on exec
#endif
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

}  // namespace kelpo::os
