// Everything a scan could change in a folder tree: each entry's kind, file
// contents, link targets and modification times. Two equal snapshots taken
// before and after a scan show that it only read.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace kelpo::testing {

inline std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  auto describe = [&](const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
    std::string text = fs::is_directory(status) ? "folder" : "file " + read_file(path);
    return text + " at " + std::to_string(fs::last_write_time(path).time_since_epoch().count());
  };
  entries["."] = describe(root);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    entries[it->path().lexically_relative(root).generic_string()] = describe(it->path());
  }
  return entries;
}

}  // namespace kelpo::testing
