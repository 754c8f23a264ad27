// Where a picture's bytes come from: "file:///{path}" addresses (the artwork
// in a user's grid folder) and http or https addresses (SteamGridDB's
// thumbnails). Embedded pictures are handed over as bytes and never come here.
//
// Blocks on the disk or the network; call it off the main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "steamgriddb_client/http.h"

namespace kelpo {

// The path a "file:///" address names ("file:///C:/grid/5p.png" names
// C:/grid/5p.png, "file:////home/a/5p.png" and "file:///home/a/5p.png" name
// /home/a/5p.png); nothing for any other address.
std::optional<std::filesystem::path> path_of_file_address(std::string_view address);

// The bytes at the address. A web reply counts only with a 2xx status, so an
// error page is never taken for a picture. Fails with a short text naming
// the address.
std::expected<std::string, std::string> read_picture_bytes(std::string_view address, const HttpLimits& limits);

}  // namespace kelpo
