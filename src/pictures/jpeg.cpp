#include "pictures/jpeg.h"

#include <fmt/format.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/row_scaler.h"

namespace kelpo {
namespace {

// libjpeg reports an error by calling error_exit, which must not return.
// Throwing a C++ exception from it would unwind through libjpeg's C frames,
// which is undefined and skips its own cleanup; so error_exit longjmps back
// to a setjmp in one of the small functions below. Each holds only plain
// data between its setjmp and its last libjpeg call (no object with a
// destructor that a longjmp would skip), and every C++ object of the decode
// lives in decode_jpeg, outside them. The session is plain data too.
struct Session {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf escape;
  // libjpeg's own allocators, called by the counting ones below.
  jpeg_memory_mgr library;
  std::size_t allowed;  // bytes libjpeg may ask for in all
  std::size_t used;
  const LoadWatch* watch;  // may be null
  bool ended;
  bool too_many_scans;
  bool out_of_budget;
  bool created;
  char message[JMSG_LENGTH_MAX];
};

Session& session_of(j_common_ptr info) { return *static_cast<Session*>(info->client_data); }

[[noreturn]] void escape(j_common_ptr info) {
  Session& session = session_of(info);
  (*info->err->format_message)(info, session.message);
  std::longjmp(session.escape, 1);
}

void ignore_message(j_common_ptr, int) {}

// Counts a request against the reservation before libjpeg's allocator
// serves it; past it, the decode ends as if memory had run out.
void charge(j_common_ptr info, std::size_t bytes) {
  Session& session = session_of(info);
  if (bytes > session.allowed - session.used) {
    session.out_of_budget = true;
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    info->err->msg_parm.i[0] = 0;
    (*info->err->error_exit)(info);
  }
  session.used += bytes;
}

void* counted_small(j_common_ptr info, int pool, std::size_t bytes) {
  charge(info, bytes);
  return session_of(info).library.alloc_small(info, pool, bytes);
}
void* counted_large(j_common_ptr info, int pool, std::size_t bytes) {
  charge(info, bytes);
  return session_of(info).library.alloc_large(info, pool, bytes);
}
JSAMPARRAY counted_sarray(j_common_ptr info, int pool, JDIMENSION samples, JDIMENSION rows) {
  charge(info, std::size_t{samples} * rows + sizeof(JSAMPROW) * rows);
  return session_of(info).library.alloc_sarray(info, pool, samples, rows);
}
JBLOCKARRAY counted_barray(j_common_ptr info, int pool, JDIMENSION blocks, JDIMENSION rows) {
  charge(info, std::size_t{blocks} * rows * sizeof(JBLOCK) + sizeof(JBLOCKROW) * rows);
  return session_of(info).library.alloc_barray(info, pool, blocks, rows);
}
jvirt_sarray_ptr counted_virt_sarray(j_common_ptr info, int pool, boolean zero, JDIMENSION samples, JDIMENSION rows,
                                     JDIMENSION access) {
  charge(info, std::size_t{samples} * rows + sizeof(JSAMPROW) * rows);
  return session_of(info).library.request_virt_sarray(info, pool, zero, samples, rows, access);
}
jvirt_barray_ptr counted_virt_barray(j_common_ptr info, int pool, boolean zero, JDIMENSION blocks, JDIMENSION rows,
                                     JDIMENSION access) {
  charge(info, std::size_t{blocks} * rows * sizeof(JBLOCK) + sizeof(JBLOCKROW) * rows);
  return session_of(info).library.request_virt_barray(info, pool, zero, blocks, rows, access);
}

// libjpeg calls its progress monitor before it reads each row of
// coefficients of a multi-scan picture (in every scan) and in each
// jpeg_read_scanlines: the scans are counted there, and a load that was
// ended leaves there, through error_exit like any error, so libjpeg's
// memory is freed by jpeg_destroy_decompress as on every other way out.
void watch_progress(j_common_ptr info) {
  Session& session = session_of(info);
  if (load_ended(session.watch)) {
    session.ended = true;
    info->err->msg_code = JERR_NOTIMPL;
    (*info->err->error_exit)(info);
  }
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJpegScans) {
    session.too_many_scans = true;
    info->err->msg_code = JERR_NOTIMPL;
    (*info->err->error_exit)(info);
  }
}

// Starts libjpeg on the bytes and reads the header (up to the first scan).
bool start(Session& s, std::span<const std::uint8_t> bytes) {
  s.info.err = jpeg_std_error(&s.error);
  s.error.error_exit = escape;
  s.error.emit_message = ignore_message;
  if (setjmp(s.escape)) return false;
  jpeg_create_decompress(&s.info);
  s.created = true;
  s.info.client_data = &s;
  s.library = *s.info.mem;
  s.info.mem->alloc_small = counted_small;
  s.info.mem->alloc_large = counted_large;
  s.info.mem->alloc_sarray = counted_sarray;
  s.info.mem->alloc_barray = counted_barray;
  s.info.mem->request_virt_sarray = counted_virt_sarray;
  s.info.mem->request_virt_barray = counted_virt_barray;
  s.progress.progress_monitor = watch_progress;
  s.info.progress = &s.progress;
  jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.info, TRUE);
  const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
  s.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  return true;
}

// Reads every scanline into `frame` (one RGBA row after another), or into
// the one row `scratch` when `frame` is null, handing each to `scaler` when
// there is one. A CMYK picture's rows pass through `cmyk_row` (4 bytes a
// pixel) first.
bool read_rows(Session& s, std::uint8_t* frame, std::uint8_t* scratch, std::uint8_t* cmyk_row, RowScaler* scaler) {
  if (setjmp(s.escape)) return false;
  jpeg_start_decompress(&s.info);
  const std::size_t row_bytes = std::size_t{s.info.output_width} * 4;
  while (s.info.output_scanline < s.info.output_height) {
    std::uint8_t* out = frame ? frame + std::size_t{s.info.output_scanline} * row_bytes : scratch;
    JSAMPROW target = cmyk_row ? cmyk_row : out;
    if (jpeg_read_scanlines(&s.info, &target, 1) != 1) {
      s.info.err->msg_code = JERR_INPUT_EOF;
      (*s.info.err->error_exit)(reinterpret_cast<j_common_ptr>(&s.info));
    }
    if (cmyk_row) {
      // Adobe's CMYK JPEGs store inverted inks (255 is none), as nearly all
      // CMYK JPEGs are Adobe's: each colour is its ink times the black.
      for (std::size_t x = 0; x < s.info.output_width; ++x) {
        const unsigned k = cmyk_row[x * 4 + 3];
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<std::uint8_t>(cmyk_row[x * 4 + c] * k / 255);
        out[x * 4 + 3] = 255;
      }
    }
    if (scaler) scaler->add_row(out);
  }
  // Reading on to the end of the image finds a damaged last scan; a file
  // cut after its last row decodes as it is, as browsers show it.
  jpeg_finish_decompress(&s.info);
  return true;
}

// The bytes of the whole-picture coefficient buffer libjpeg keeps for a
// progressive or multi-scan picture (0 for a single interleaved scan), as
// jdcoefct.c sizes it.
std::size_t coefficient_bytes(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode && info.comps_in_scan >= info.num_components) return 0;
  int max_h = 1, max_v = 1;
  for (int i = 0; i < info.num_components; ++i) {
    max_h = std::max(max_h, info.comp_info[i].h_samp_factor);
    max_v = std::max(max_v, info.comp_info[i].v_samp_factor);
  }
  const auto blocks = [](std::size_t size, int factor, int max, int round) {
    const std::size_t per = (size * static_cast<std::size_t>(factor) + 8 * static_cast<std::size_t>(max) - 1) /
                            (8 * static_cast<std::size_t>(max));
    return (per + static_cast<std::size_t>(round) - 1) / static_cast<std::size_t>(round) * static_cast<std::size_t>(round);
  };
  std::size_t total = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    total += blocks(info.image_width, c.h_samp_factor, max_h, c.h_samp_factor) *
             blocks(info.image_height, c.v_samp_factor, max_v, c.v_samp_factor) * sizeof(JBLOCK);
  }
  return total;
}

// What libjpeg needs beside the coefficients: its tables, and for each
// component a few sample rows per MCU row (context rows for upsampling
// included), counted at the full width.
std::size_t working_bytes(const jpeg_decompress_struct& info) {
  const std::size_t padded_width = (std::size_t{info.image_width} + 63) / 64 * 64;
  return static_cast<std::size_t>(info.num_components) * 96 * padded_width + 8 * padded_width +
         (std::size_t{2} << 20);
}

struct SessionEnd {
  Session& session;
  ~SessionEnd() {
    if (session.created) jpeg_destroy_decompress(&session.info);
  }
};

}  // namespace

std::expected<RgbaFrame, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                  KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                  const LoadWatch& watch) {
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  auto session = std::make_unique<Session>();
  std::memset(session.get(), 0, sizeof(Session));
  Session& s = *session;
  s.watch = &watch;
  const SessionEnd end{s};
  // The header's markers and tables, before the size is known.
  s.allowed = std::size_t{2} << 20;
  const auto failure = [&s]() -> std::string {
    if (s.ended) return std::string(kLoadEndedReason);
    if (s.too_many_scans) return fmt::format("the picture is too large: more than {} scans", kMaxJpegScans);
    if (s.out_of_budget) return "the picture is too large: its decoder needs more memory than was reserved";
    return fmt::format("the JPEG data is damaged: {}", s.message);
  };
  if (!start(s, bytes)) return std::unexpected(failure());

  const int width = static_cast<int>(s.info.image_width), height = static_cast<int>(s.info.image_height);
  DecodeBudget limits;
  if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
  // A progressive picture's coefficients are a second copy of it, of up to
  // 8 bytes a pixel: held to the same limit as the frames.
  const std::size_t coefficients = coefficient_bytes(s.info);
  if (coefficients > kMaxDecodedBytes) {
    return std::unexpected(fmt::format("the picture is too large: its coefficients need more than {} MB",
                                       kMaxDecodedBytes >> 20));
  }
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const std::size_t frame_bytes = keep == KeepPixels::Frame ? row_bytes * static_cast<std::size_t>(height) : 0;
  const std::size_t kept_bytes =
      keep == KeepPixels::Scaled ? RowScaler::bytes_held(width, height, max_width) : frame_bytes;
  const bool cmyk = s.info.out_color_space == JCS_CMYK;
  s.allowed = s.used + coefficients + working_bytes(s.info);
  auto lease = budget.reserve(kept_bytes + 2 * row_bytes + s.allowed, watch);
  if (!lease) return std::unexpected(std::move(lease.error()));

  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  std::vector<std::uint8_t> scratch(keep == KeepPixels::Frame ? 0 : row_bytes), cmyk_row(cmyk ? row_bytes : 0);
  std::optional<RowScaler> scaler;
  if (keep == KeepPixels::Frame) frame.pixels.resize(frame_bytes);
  if (keep == KeepPixels::Scaled) scaler.emplace(width, height, max_width);
  if (!read_rows(s, keep == KeepPixels::Frame ? frame.pixels.data() : nullptr, scratch.data(),
                 cmyk ? cmyk_row.data() : nullptr, scaler ? &*scaler : nullptr)) {
    return std::unexpected(failure());
  }
  if (scaler) frame = scaler->take();
  lease->shrink_to(kept_bytes);
  held = std::move(*lease);
  return frame;
}

}  // namespace kelpo
