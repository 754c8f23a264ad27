// What each decoder library reads of a picture, set against what Kelpo's
// walk of the same bytes counted before it handed them over: stb_image's
// GIF frames against the images walk_gif found, stb_image's BMP reads
// against the rows walk_bmp_rows placed, libspng's chunks against the
// chunks a PNG holds through IEND, libjpeg's scans against kMaxJpegScans,
// libwebp's demuxed frames against the frames walk_webp_animation read, and
// for an icon the same checks on the image pick_ico_image picked. stb,
// libspng and libjpeg read the file on their own here, as they would
// without the walk's bounds, so a layout the two read differently shows
// even where the decode hands the library only what the walk counted;
// libwebp reads what the decode hands it, the container rebuilt from the
// walk.
//
// Shared by the pictures fuzz target (every input that decodes) and the
// pictures tests. Pure function; call it from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelpo::testing {

// How the library read more of `bytes` than the walk counted ("GIF: stb
// read frame 3 from bytes the walk found no image in"), or nothing when it
// read no more. Meant for bytes that decode_picture accepts: the library
// reads them whole here, so on bytes past the picture limits it may take
// what the limits exist to refuse.
std::optional<std::string> library_read_past_walk(std::span<const std::uint8_t> bytes);

}  // namespace kelpo::testing
