// The bytes of a shortcuts.vdf holding the given records, for tests that put
// a user's file on disk. Header only: every test target that writes such a
// file links the shortcuts library already.
#pragma once

#include <string>
#include <vector>

#include "shortcuts_vdf/shortcuts_file.h"

namespace kelpo::testing {

inline std::string shortcuts_file_bytes(const std::vector<ShortcutRecord>& records) {
  std::vector<ShortcutView> views;
  views.reserve(records.size());
  for (const ShortcutRecord& record : records) views.push_back(as_shortcut_view(record));
  return serialize_shortcuts_file(views);
}

}  // namespace kelpo::testing
