/*
 * Matches a regular file's first bytes against the MZ, ELF and "#!" signatures.
 */
#include <fstream>
#include <system_error>

#include "os/executable_type.h"

namespace kelpo::os {

bool is_executable_binary(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  char header[4] = {};
  in.read(header, sizeof header);
  // Only the bytes actually read count, so a file under four bytes is judged on those alone.
  const std::string_view start(header, static_cast<size_t>(in.gcount()));
  return start.starts_with("MZ") || start.starts_with("\x7f" "ELF") || start.starts_with("#!");
}

}  // namespace kelpo::os
