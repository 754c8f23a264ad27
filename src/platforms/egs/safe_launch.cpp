/*
 * Decides the safe-launch tick boxes from the settings list. A game counts as listed when an entry
 * equals its display name or its key; unticking erases both forms, while ticking appends only the
 * key.
 */
#include "platforms/egs/safe_launch.h"

#include <fmt/format.h>

#include <algorithm>

namespace kelpo {

bool is_safe_launch_listed(const std::vector<std::string>& safe_launch, const ManifestItem& item) {
  const std::string key = safe_launch_key(item);
  return std::ranges::any_of(safe_launch, [&](const std::string& entry) {
    return entry == item.display_name || entry == key;
  });
}

void remove_safe_launch_entries(std::vector<std::string>& safe_launch,
                                std::string_view display_name, std::string_view key) {
  std::erase_if(safe_launch,
                [&](const std::string& entry) { return entry == display_name || entry == key; });
}

void set_safe_launch(std::vector<std::string>& safe_launch, const ManifestItem& item, bool ticked) {
  if (ticked) {
    // Appends without checking the list first; an entry already present stays, and
    // remove_safe_launch_entries later erases every copy.
    safe_launch.push_back(safe_launch_key(item));
  } else {
    remove_safe_launch_entries(safe_launch, item.display_name, safe_launch_key(item));
  }
}

std::string safe_launch_section_title(std::size_t count) {
  // Counts 0 and 1 get worded titles; a count of 2 gives "2 games forced to launch through Epic
  // Launcher".
  if (count == 0) return "Force games to launch through Epic Launcher";
  if (count == 1) return "One game forced to launch through Epic Launcher";
  return fmt::format("{} games forced to launch through Epic Launcher", count);
}

}  // namespace kelpo
