#include "os/path_identity.h"

namespace kelpo::os {

namespace fs = std::filesystem;

fs::path canonical_path(const fs::path& path, std::error_code& error) {
  // The system would see only the part before a NUL: another folder.
  if (path.native().find('\0') != fs::path::string_type::npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  return fs::canonical(path, error);
}

bool is_link_entry(const fs::directory_entry& entry, std::error_code& error) {
  // The listing's own type (d_type) answers without another system call;
  // symlink_status() would ask the disk again for every entry. Only a file
  // system that leaves d_type unknown costs an lstat here.
  const bool is_link = entry.is_symlink(error);
  return !error && is_link;
}

}  // namespace kelpo::os
