// ItchGame: one game installed by the itch app, its conversion into a Steam
// shortcut, and how an install becomes a game: the first candidate that is
// an executable, with the title from the install's receipt.
//
// read_itch_receipt and collect_itch_games read files only; everything here
// may be called from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platforms/itch/itch_database.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct ItchGame {
  std::string base_path;   // the install folder
  std::string executable;  // the chosen candidate's path, relative to base_path
  std::string title;       // the receipt's game title

  bool operator==(const ItchGame&) const = default;

  // The shortcut: exe base_path joined with executable, start folder
  // base_path, both quoted when they hold a blank; app name the title; no
  // icon, no launch options; tags "Itch", "Ready TO Play", "Installed".
  ShortcutRecord to_shortcut() &&;
};

// Whether the itch scan takes `path` as a program: it must exist; then, when
// PATHEXT is set and the path has an extension, that extension must be one of
// PATHEXT's (";"-separated, compared without regard to ASCII case); otherwise
// the file's content must be of a known executable kind.
bool is_itch_executable(const std::filesystem::path& path);

// The largest receipt read, packed or unpacked: a receipt lists an install's
// files, a few MB for the largest games.
inline constexpr std::size_t kMaxReceiptBytes = std::size_t{64} << 20;

// The text of a gzip stream, or nothing when it is not one or when its text
// would pass `max_bytes` (a small file can unpack to gigabytes).
std::optional<std::string> gunzip(std::string_view bytes, std::size_t max_bytes = kMaxReceiptBytes);

// The game of one install: the first candidate, in record order, that passes
// is_itch_executable, with the title of the receipt
// "{base_path}/.itch/receipt.json.gz" (gzip, UTF-8 JSON). Nothing when the
// receipt is missing or unreadable or no candidate passes. Never fails.
std::optional<ItchGame> read_itch_receipt(const ItchInstall& install);

// The games of the installs for which read_itch_receipt gives one, in order.
std::vector<ItchGame> collect_itch_games(const std::vector<ItchInstall>& installs);

}  // namespace kelpo
