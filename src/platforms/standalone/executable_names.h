// The naming rules of the standalone scanner: which files count as game
// executables, which folders the walk leaves alone, and which folder an
// executable belongs to.
//
// A game is recognised by its name: an executable belongs to the nearest
// folder above it whose name, reduced to its letters and digits and
// lower-cased, equals the executable's file name without extension reduced
// the same way (Alpha\Alpha.exe, Star Raider\star_raider.exe). Installers,
// updaters and crash reporters are told apart by name only; no file is
// opened. Pure functions, thread-safe; nothing here touches the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelpo {

// `text` without the characters of the Unicode White_Space property at both
// ends. Bytes that are not UTF-8 are not white space.
std::string_view trim_white_space(std::string_view text);

// Every entry of the user's folder list trimmed of white space, in order,
// blank entries left out. The views borrow the entries.
std::vector<std::string_view> trim_scan_directories(const std::vector<std::string>& scan_directories);

// The letters and digits of `text` (Unicode alphabetic or numeric), each
// replaced by its full lower-case mapping; everything else is dropped:
// "Death Stranding 2" gives "deathstranding2", "star_raider" "starraider".
// Bytes that are not UTF-8 count as U+FFFD and are dropped.
std::string normalize_name(std::string_view text);

// normalize_name of the path's file stem (its file name without the last
// extension); nothing when the path has no file name.
std::optional<std::string> normalized_stem(const std::filesystem::path& path);

// True when the file name ends in the extension "exe" (any ASCII case), its
// normalised stem is not empty, and that stem neither begins nor ends with a
// word that marks an installer, updater, launcher, helper or crash reporter
// ("unins", "setup", "launcher", "vcredist", ...).
bool is_candidate_executable(const std::filesystem::path& path);

// True for a folder the walk does not enter: a name beginning with a full
// stop, or "steamapps" or "compatdata" in any ASCII case. A name that is
// empty or has no Unicode form is entered.
bool is_skipped_directory(const std::filesystem::path& directory);

// A game folder and the game's name as the scanner takes them.
struct GameFolder {
  std::filesystem::path folder;
  std::string name;

  bool operator==(const GameFolder&) const = default;
};

// The folder an executable presumably belongs to: its parent, moved up past
// program subfolders ("bin", "x64", "Binaries", "Win64", ...), named by that
// folder's name, or by the executable's stem when the folder is a drive root.
// Nothing when the executable has no parent or no name to give.
// Game\Binaries\Win64\Game-Win64-Shipping.exe gives (Game, "Game").
std::optional<GameFolder> guess_game_folder(const std::filesystem::path& executable);

// The nearest folder from the executable's parent up to `scan_root`
// (included, never above it) whose normalised name equals `stem`, with its
// name as written on disk. Nothing when no folder up to the root matches.
// `executable` lies below `scan_root` as the walk joined it.
std::optional<GameFolder> find_matching_ancestor(const std::filesystem::path& scan_root,
                                                 const std::filesystem::path& executable,
                                                 std::string_view stem);

}  // namespace kelpo
