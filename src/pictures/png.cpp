#include "pictures/png.h"

#include <fmt/format.h>
#include <spng.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/row_scaler.h"

namespace kelpo {
namespace {

constexpr std::uint8_t kPngFileSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Ancillary chunks (text, colour profiles) are read and kept by libspng
// even though Kelpo shows none of them: each may hold 1 MB and all of them
// together 4 MB, which artwork never comes near. Their count stays at
// libspng's own limit of 1000: libspng 0.7.3 takes a lower one only once it
// has kept more chunks than that (it compares the other way round), so a
// limit set before the first chunk is refused; the 4 MB hold their records
// too.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kChunkCacheBytes = std::size_t{4} << 20;

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::string png_damaged(int error) { return fmt::format("the PNG data is damaged: {}", spng_strerror(error)); }

// What libspng holds while it decodes a picture `width` pixels wide: the
// current and previous scanline and the row it converts (8 bytes a pixel at
// 16-bit RGBA, each), its 16-bit gamma table, the inflate state and window,
// and the chunks it keeps (read whole before they are inflated into the
// cache).
std::size_t decoder_bytes(std::size_t width) {
  return 4 * (width * 8 + 64) + (std::size_t{256} << 10) + 2 * kChunkBytes + kChunkCacheBytes;
}

}  // namespace

bool looks_like_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kPngFileSignature &&
         std::memcmp(bytes.data(), kPngFileSignature, sizeof kPngFileSignature) == 0;
}

std::expected<RgbaFrame, std::string> decode_png(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                 KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                 const LoadWatch& watch) {
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  std::unique_ptr<spng_ctx, ContextDeleter> owned(spng_ctx_new(0));
  spng_ctx* context = owned.get();
  if (!context) return std::unexpected("the PNG decoder could not start");
  // Checksums: a damaged image chunk is refused; a damaged ancillary one is
  // dropped, as browsers do.
  spng_set_crc_action(context, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_image_limits(context, kMaxPictureSide, kMaxPictureSide);
  spng_set_chunk_limits(context, kChunkBytes, kChunkCacheBytes);
  spng_set_option(context, SPNG_KEEP_UNKNOWN_CHUNKS, 0);
  if (int error = spng_set_png_buffer(context, bytes.data(), bytes.size())) return std::unexpected(png_damaged(error));

  spng_ihdr header{};
  if (int error = spng_get_ihdr(context, &header)) {
    if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT) {
      return std::unexpected(fmt::format("the picture is too large: {}x{} pixels", header.width, header.height));
    }
    return std::unexpected(png_damaged(error));
  }
  const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
  DecodeBudget limits;
  if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());

  // Rows of an interlaced picture come pass by pass, each pass spread over
  // the whole picture: it is scaled only once all of it is decoded.
  const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
  if (keep == KeepPixels::Scaled && interlaced) keep = KeepPixels::Frame;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const std::size_t frame_bytes = keep == KeepPixels::Frame ? row_bytes * static_cast<std::size_t>(height) : 0;
  const std::size_t kept_bytes =
      keep == KeepPixels::Scaled ? RowScaler::bytes_held(width, height, max_width) : frame_bytes;
  auto lease = budget.reserve(kept_bytes + row_bytes + decoder_bytes(static_cast<std::size_t>(width)), watch);
  if (!lease) return std::unexpected(std::move(lease.error()));

  if (int error = spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
    return std::unexpected(png_damaged(error));
  }
  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  std::optional<RowScaler> scaler;
  // A check or a scaled picture decodes every row into one row of its own;
  // in a check an interlaced picture's passes overwrite each other there,
  // which is all a check needs.
  std::vector<std::uint8_t> scratch;
  if (keep == KeepPixels::Frame) {
    frame.pixels.resize(frame_bytes);
  } else {
    scratch.resize(row_bytes);
    if (keep == KeepPixels::Scaled) scaler.emplace(width, height, max_width);
  }
  for (;;) {
    // The context, the frame and the lease are freed on the way out.
    if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
    spng_row_info row{};
    int error = spng_get_row_info(context, &row);
    if (error == SPNG_EOI) break;
    if (error) return std::unexpected(png_damaged(error));
    if (row.row_num >= header.height) return std::unexpected(png_damaged(SPNG_EINTERNAL));
    std::uint8_t* out = keep == KeepPixels::Frame ? frame.pixels.data() + row.row_num * row_bytes : scratch.data();
    error = spng_decode_row(context, out, row_bytes);
    if (error && error != SPNG_EOI) return std::unexpected(png_damaged(error));
    if (scaler) scaler->add_row(out);
    if (error == SPNG_EOI) break;
  }
  if (scaler) frame = scaler->take();
  lease->shrink_to(kept_bytes);
  held = std::move(*lease);
  return frame;
}

}  // namespace kelpo
