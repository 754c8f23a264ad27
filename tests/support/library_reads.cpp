// stb_image's frame-by-frame GIF reader and its BMP reader are internal to
// its implementation, so this file compiles a private copy of those two
// parts of stb_image (every function static to this file), as gif.cpp does.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "library_reads.h"

#include <fmt/format.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "pictures/bmp_rows.h"
#include "pictures/decode.h"
#include "pictures/gif_walk.h"
#include "pictures/ico.h"
#include "pictures/jpeg.h"
#include "pictures/limits.h"
#include "pictures/png.h"
#include "pictures/webp_walk.h"

namespace kelpo::testing {
namespace {

using Finding = std::optional<std::string>;

struct GifState {
  stbi__gif gif{};
  ~GifState() {
    STBI_FREE(gif.out);
    STBI_FREE(gif.history);
    STBI_FREE(gif.background);
  }
};

// stb reads the whole file frame after frame, as its own animated loader
// does; each frame must end where the walk's image of that place ends, and
// there must be no frame the walk did not find.
Finding gif_read_past_walk(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const auto walked = walk_gif(bytes, kMaxPictureFrames + 1);
  if (!walked) return std::nullopt;  // refused before stb reads a frame
  const std::vector<GifImage>& images = *walked;
  stbi__context context;
  stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
  // stbi__gif holds the LZW table (tens of KB).
  auto state = std::make_unique<GifState>();
  for (std::size_t frame = 0;; ++frame) {
    int components = 0;
    stbi_uc* pixels = stbi__gif_load_next(&context, &state->gif, &components, 4, nullptr);
    if (!pixels || pixels == reinterpret_cast<stbi_uc*>(&context)) return std::nullopt;
    // A skip past the data moves stb's place past it too, where it reads
    // zeros as at the data's end.
    const auto at = std::min(static_cast<std::size_t>(context.img_buffer - context.img_buffer_original), bytes.size());
    if (frame >= images.size()) {
      return fmt::format("GIF: stb read frame {} (to byte {}), the walk found {} images", frame + 1, at, images.size());
    }
    if (at != images[frame].end) {
      return fmt::format("GIF: stb read frame {} to byte {}, the walk's image {} ends at byte {}", frame + 1, at,
                         frame + 1, images[frame].end);
    }
  }
}

// stb reads the file followed by one byte more: a read that ran past the
// file (or a skip stb could not make, which puts it at the end of its
// buffer) leaves it past the file's last byte.
Finding bmp_read_past_walk(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const auto rows = walk_bmp_rows(bytes);
  if (!rows) return std::nullopt;  // refused before stb reads a row
  std::vector<stbi_uc> guarded(bytes.begin(), bytes.end());
  guarded.push_back(0);
  stbi__context context;
  stbi__start_mem(&context, guarded.data(), static_cast<int>(guarded.size()));
  if (!stbi__bmp_test(&context)) return std::nullopt;
  stbi__result_info info{};
  int width = 0, height = 0, components = 0;
  void* pixels = stbi__bmp_load(&context, &width, &height, &components, 4, &info);
  if (!pixels) return std::nullopt;
  STBI_FREE(pixels);
  const auto at = static_cast<std::size_t>(context.img_buffer - context.img_buffer_original);
  if (at > rows->end()) {
    return fmt::format("BMP: stb read to byte {} of {}, the walk's {} rows of {} bytes lie in bytes {} to {}", at,
                       bytes.size(), rows->rows, rows->row_bytes, rows->begin, rows->end());
  }
  return std::nullopt;
}

// The chunks from the signature through IEND, or to where the data ends:
// each its length, type, data and checksum. Where the last one ends.
std::size_t png_chunks_end(std::span<const std::uint8_t> bytes, std::size_t& chunks) {
  std::size_t at = 8;
  chunks = 0;
  while (bytes.size() - at >= 8) {
    const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                               std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const bool end = std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0;
    ++chunks;
    if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) return bytes.size();
    at += 12 + length;
    if (end) return at;
  }
  return bytes.size();
}

struct PngStream {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int read_png(spng_ctx*, void* user, void* out, std::size_t length) {
  auto& stream = *static_cast<PngStream*>(user);
  if (length > stream.bytes.size() - stream.at) return SPNG_IO_EOF;
  std::memcpy(out, stream.bytes.data() + stream.at, length);
  stream.at += length;
  return 0;
}

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// libspng reads from a stream here, with the options decode_png gives it,
// so the last byte it asked for tells the chunks it read.
Finding png_read_past_walk(std::span<const std::uint8_t> bytes, const char* where) {
  if (!looks_like_png(bytes)) return std::nullopt;
  std::size_t chunks = 0;
  const std::size_t end = png_chunks_end(bytes, chunks);
  const std::unique_ptr<spng_ctx, SpngFree> owned(spng_ctx_new(0));
  spng_ctx* context = owned.get();
  spng_set_crc_action(context, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_image_limits(context, kMaxPictureSide, kMaxPictureSide);
  spng_set_chunk_limits(context, std::size_t{1} << 20, std::size_t{4} << 20);
  spng_set_option(context, SPNG_KEEP_UNKNOWN_CHUNKS, 0);
  PngStream stream{bytes};
  spng_set_png_stream(context, read_png, &stream);
  spng_ihdr header{};
  if (spng_get_ihdr(context, &header) == 0 &&
      spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0) {
    std::vector<std::uint8_t> row(std::size_t{header.width} * 4);
    for (;;) {
      spng_row_info info{};
      if (spng_get_row_info(context, &info) != 0) break;
      if (spng_decode_row(context, row.data(), row.size()) != 0) break;
    }
  }
  if (stream.at > end) {
    return fmt::format("{}PNG: libspng read to byte {}, the {} chunks through IEND end at byte {}", where, stream.at,
                       chunks, end);
  }
  return std::nullopt;
}

// libjpeg's state for one read, plain data between setjmp and longjmp.
struct JpegRead {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf escape;
  int most_scans;  // the most input_scan_number was seen at
};

[[noreturn]] void leave_jpeg(j_common_ptr info) { std::longjmp(static_cast<JpegRead*>(info->client_data)->escape, 1); }

void ignore_jpeg_message(j_common_ptr, int) {}

// Records the scans and stops the read a scan past the limit, so a file of
// thousands of scans costs no more here than the first past it.
void count_scans(j_common_ptr info) {
  auto& read = *static_cast<JpegRead*>(info->client_data);
  const int scans = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
  if (scans > read.most_scans) read.most_scans = scans;
  if (scans > kMaxJpegScans) leave_jpeg(info);
}

// Reads every scanline and the rest of the file to its end, as decode_jpeg
// does; the scans read are counted after it, where no progress call comes.
void read_jpeg(JpegRead& read) {
  if (setjmp(read.escape)) return;
  jpeg_read_header(&read.info, TRUE);
  jpeg_start_decompress(&read.info);
  JSAMPARRAY row = (*read.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&read.info), JPOOL_IMAGE,
                                                 read.info.output_width * read.info.output_components, 1);
  while (read.info.output_scanline < read.info.output_height) {
    if (jpeg_read_scanlines(&read.info, row, 1) != 1) return;
  }
  jpeg_finish_decompress(&read.info);
  if (read.info.input_scan_number > read.most_scans) read.most_scans = read.info.input_scan_number;
}

Finding jpeg_read_past_walk(std::span<const std::uint8_t> bytes) {
  auto read = std::make_unique<JpegRead>();
  std::memset(read.get(), 0, sizeof(JpegRead));
  read->info.err = jpeg_std_error(&read->error);
  read->error.error_exit = leave_jpeg;
  read->error.emit_message = ignore_jpeg_message;
  jpeg_create_decompress(&read->info);
  read->info.client_data = read.get();
  read->progress.progress_monitor = count_scans;
  read->info.progress = &read->progress;
  jpeg_mem_src(&read->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  read_jpeg(*read);
  jpeg_destroy_decompress(&read->info);
  if (read->most_scans > kMaxJpegScans) {
    return fmt::format("JPEG: libjpeg read scan {}, past the {} the decode allows", read->most_scans, kMaxJpegScans);
  }
  return std::nullopt;
}

struct DemuxerDelete {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// An animation's frames go to libwebp in the container rebuilt from the
// walk, never in the file: its demuxer must find there exactly the walk's
// frames, each no more than the image the walk read and costed. A still
// picture is one image, read by one decode.
Finding webp_read_past_walk(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || !features.has_animation) {
    return std::nullopt;
  }
  const auto walk = walk_webp_animation(bytes);
  if (!walk) return std::nullopt;  // refused before libwebp reads a chunk
  const std::vector<std::uint8_t> container = rebuild_webp_animation(*walk);
  const WebPData data{container.data(), container.size()};
  const std::unique_ptr<WebPDemuxer, DemuxerDelete> demuxer(WebPDemux(&data));
  const std::size_t walked = walk->readable.size();
  if (!demuxer) return fmt::format("WebP: the demuxer reads no animation in the container of the walk's {} frames", walked);
  const std::size_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  if (frames != walked) return fmt::format("WebP: the demuxer found {} frames, the walk read {}", frames, walked);
  for (std::size_t i = 0; i < frames; ++i) {
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer.get(), static_cast<int>(i + 1), &frame)) {
      return fmt::format("WebP: the demuxer gives no frame {} of {}", i + 1, frames);
    }
    const std::span<const std::uint8_t> image = walk->readable[i].image;
    const bool same = frame.fragment.size <= image.size() &&
                      std::memcmp(frame.fragment.bytes, image.data(), frame.fragment.size) == 0;
    const std::size_t size = frame.fragment.size;
    WebPDemuxReleaseIterator(&frame);
    if (!same) {
      return fmt::format("WebP: the demuxer's frame {} is {} bytes that are not the walk's image of {}", i + 1, size,
                         image.size());
    }
  }
  return std::nullopt;
}

// The icon's own reader reads the picked image alone; a PNG image goes to
// libspng as a file of its own would.
Finding ico_read_past_walk(std::span<const std::uint8_t> bytes) {
  const auto picked = pick_ico_image(bytes);
  if (!picked) return std::nullopt;
  return png_read_past_walk(bytes.subspan(picked->offset, picked->size), "ICO image: ");
}

}  // namespace

std::optional<std::string> library_read_past_walk(std::span<const std::uint8_t> bytes) {
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::Gif:
      return gif_read_past_walk(bytes);
    case PictureFormat::Bmp:
      return bmp_read_past_walk(bytes);
    case PictureFormat::Png:
      return png_read_past_walk(bytes, "");
    case PictureFormat::Jpeg:
      return jpeg_read_past_walk(bytes);
    case PictureFormat::Ico:
      return ico_read_past_walk(bytes);
    case PictureFormat::Webp:
      return webp_read_past_walk(bytes);
    case PictureFormat::Svg:
    case PictureFormat::Unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace kelpo::testing
