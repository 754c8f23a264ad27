#include "os/file_status.h"

namespace kelpo::os {

bool path_exists(const std::filesystem::path& path) {
  // The system would see only the part before a NUL, a different path.
  if (path.native().find(std::filesystem::path::value_type{}) != std::filesystem::path::string_type::npos) {
    return false;
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace kelpo::os
