// Where a picture's bytes come from: files that Kelpo itself names (the
// artwork in a user's grid folder), and web addresses (SteamGridDB's
// thumbnails). The two never mix: an address that a server sent is fetched
// over http or https only, never opened as a file, so a reply cannot make
// Kelpo read a local file or reach a share on the network ("file://host/x"
// is an SMB connection on Windows). Embedded pictures are handed over as
// bytes and never come here.
//
// Blocks on the disk or the network; call it off the main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/cancel_signal.h"
#include "steamgriddb_client/http.h"

namespace kelpo {

// The bytes of a picture file at a path the program built. Fails with
// "Could not read {path}: {system error}", or "...: the file is larger than
// {} MB" past kMaxPictureFileBytes.
std::expected<std::string, std::string> read_picture_file(const std::filesystem::path& path);

// True when the file's leading bytes announce a picture format that
// decode_picture reads; false for a missing file and for anything else (an
// error page saved in place of artwork). Reads a few bytes, or for an SVG as
// far as its <svg> element (past a declaration and comments), never more
// than kMaxPictureFileBytes.
bool file_holds_picture(const std::filesystem::path& path);

// The bytes at a web address. Only http and https addresses are fetched
// (also after a redirect), within the picture limits of `limits`; any other
// address fails with "Pictures are fetched only over http or https: {address
// quoted}". A web reply counts only with a 2xx status, so an error page is
// never taken for a picture. Fails with a short text naming the address.
// `cancel` (may be null) ends the transfer early, with kLoadEndedReason
// (load_ended.h).
std::expected<std::string, std::string> read_picture_bytes(std::string_view address, const HttpLimits& limits,
                                                           const os::CancelSignal* cancel = nullptr);

}  // namespace kelpo
