// AmazonGame: one game that the Amazon Games launcher lists as installed, and
// its conversion into a Steam shortcut that asks the launcher to start it.
//
// Pure; call from any thread.
#pragma once

#include <filesystem>
#include <string>

#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct AmazonGame {
  std::string title;                    // column ProductTitle
  std::string id;                       // column Id
  std::filesystem::path launcher_path;  // "Amazon Games.exe", the same for every game

  bool operator==(const AmazonGame&) const = default;

  // The shortcut: exe the launcher path's text (unquoted), start folder the
  // launcher's folder (empty when it has none), launch options
  // "amazon-games://play/{id}", app name the title, order "0", no icon, no
  // tags. Never fails.
  ShortcutRecord to_shortcut() &&;
};

}  // namespace kelpo
