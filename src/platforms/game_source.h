// GameSource: the interface behind every source of games (a "platform").
//
// Kelpo keeps one boxed GameSource per platform in a fixed-order list (see
// platforms_load.h). The main thread owns the list, draws each platform's
// settings panel (the window's settings_ui, ui/settings/platform_panels.h)
// and writes each platform's settings text; a scan runs on a
// background worker on its own copy made by clone_box. A platform object and
// its copies share nothing, so they may be moved to another thread freely.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

// One game found by a platform's scan, ready to be imported: the shortcut
// record as the platform's conversion made it.
struct ShortcutToImport {
  ShortcutRecord shortcut;

  bool operator==(const ShortcutToImport&) const = default;
};

class GameSource {
 public:
  virtual ~GameSource() = default;

  // A new boxed copy of the whole object (settings and any panel state).
  virtual std::unique_ptr<GameSource> clone_box() const = 0;
  // The display name: how the window shows the platform, and the name of its
  // Steam collection. Constant.
  virtual std::string_view platform_name() const = 0;
  // The code name: the name of the platform's section in config.toml. Constant.
  virtual std::string_view code_name() const = 0;
  // The `enabled` flag of the platform's settings.
  virtual bool is_enabled() const = 0;
  // Scans the launcher's data: the games in the order the scan found them,
  // or the report of a scan that failed as a whole. May take seconds; runs
  // on a background worker.
  virtual Result<std::vector<ShortcutToImport>> get_shortcuts() const = 0;
  // The platform's settings as the body of its config.toml section; the
  // empty text when the record cannot be written as TOML.
  virtual std::string settings_toml() const = 0;

 protected:
  GameSource() = default;
  GameSource(const GameSource&) = default;
  GameSource& operator=(const GameSource&) = default;
};

// One ShortcutToImport per record of a scan, in the same order, through the
// record's conversion (`std::move(record).to_shortcut()`); a failed scan's
// report passes through unchanged.
template <typename GameRecord>
Result<std::vector<ShortcutToImport>> collect_shortcuts_to_import(
    Result<std::vector<GameRecord>> records) {
  if (!records) return std::unexpected(std::move(records.error()));
  std::vector<ShortcutToImport> shortcuts;
  shortcuts.reserve(records->size());
  for (GameRecord& record : *records) shortcuts.push_back({std::move(record).to_shortcut()});
  return shortcuts;
}

}  // namespace kelpo
