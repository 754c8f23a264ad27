// The game folders of Origin's "LocalContent" folder and their manifests.
//
// EA Desktop and Origin keep one folder per installed game under
// %PROGRAMDATA%\Origin\LocalContent, named after the game. Each holds a
// manifest file with the extension "mfst": one line of URL-style parameters in
// which "currentstate=kReadyToStart" marks a game that can be started and a
// later "&id=...&" gives its offer id.
//
// These functions only read; they never fail and print nothing: a folder that
// cannot be used yields no game. Safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "platforms/origin/origin_game.h"

namespace kelpo {

// One entry of a folder listing, or the error the listing reported in its place.
using ListingEntry = std::expected<std::filesystem::directory_entry, std::error_code>;

// The game in one entry of the "LocalContent" listing, or nothing. The entry
// must be a folder whose first file (in listing order) with the extension
// exactly "mfst" is valid UTF-8 text holding "currentstate=kReadyToStart",
// after it "&id=", and after that a "&"; the id is the text between the last
// two (possibly empty). The name is the entry's file name as text (parts
// without a Unicode form become U+FFFD); `launcher_path` is copied.
std::optional<OriginGame> parse_origin_manifest(const std::filesystem::path& launcher_path,
                                                const std::filesystem::directory_entry& entry);

// The games of a "LocalContent" listing, in listing order: failed entries and
// entries without a ready game are skipped silently. An empty listing gives an
// empty list.
std::vector<OriginGame> collect_origin_games(std::span<const ListingEntry> listing,
                                             const std::filesystem::path& launcher_path);

// Every entry of the folder, in the order the system lists them. A failure to
// open the folder is returned; a failure while listing ends the list with that
// error as its last entry (the system cannot go on past it).
std::expected<std::vector<ListingEntry>, std::error_code> list_folder(
    const std::filesystem::path& folder);

}  // namespace kelpo
