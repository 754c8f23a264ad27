// What the platform tests expect of a conversion: a shortcut with
// make_shortcut's defaults (order "0", desktop config and overlay allowed,
// everything else zero or empty) and the given texts, app id and tags. The
// app id helper hashes with zlib directly, so that a fault in the program's
// own hashing cannot hide itself.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shortcuts_vdf/shortcut.h"

namespace kelpo::testing {

inline std::uint32_t independent_app_id(const std::string& exe, const std::string& name) {
  const std::string bytes = exe + name;
  return static_cast<std::uint32_t>(
             crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))) |
         0x80000000u;
}

inline ShortcutRecord imported_shortcut(std::uint32_t app_id, std::string name, std::string exe,
                                        std::string start_dir, std::string icon,
                                        std::string launch_options, std::vector<std::string> tags) {
  ShortcutRecord record;
  record.order = "0";
  record.app_id = app_id;
  record.app_name = std::move(name);
  record.exe = std::move(exe);
  record.start_dir = std::move(start_dir);
  record.icon = std::move(icon);
  record.launch_options = std::move(launch_options);
  record.allow_desktop_config = true;
  record.allow_overlay = true;
  record.tags = std::move(tags);
  return record;
}

}  // namespace kelpo::testing
