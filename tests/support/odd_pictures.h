// Pictures laid out oddly, where a walk of Kelpo's and the library it walks
// for may read the same bytes differently: blocks between and after images,
// chunks past the end, many scans, offsets into a header, entries sharing
// bytes. The pictures tests hold every library's reads to the walk on them
// (library_reads.h), and each is a seed of the pictures fuzz target under
// its name, written by `kelpo-picture-walk-costs seeds <folder>`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hostile_pictures.h"
#include "picture_fixtures.h"

namespace kelpo::testing {

struct OddPicture {
  std::string name;  // the seed's file name
  std::string bytes;
  std::size_t frames;  // what decode_picture gives; 0: refused
};

inline std::vector<OddPicture> odd_pictures() {
  using namespace std::string_literals;
  std::vector<OddPicture> out;
  // GIF: the walk skips every extension by its sub-blocks, as stb does;
  // stb reads a graphic control block of another size than 4 by that size
  // alone, so such a file is refused.
  const std::string trailer = ";";
  out.push_back({"gif-extensions-between-images",
                 gif_head(2, 2) + gif_extension(0xFE, "a comment") + gif_extension(0xFF, "KELPOTEST1.0\x03\x01\x00\x00") +
                     gif_control(4) + gif_image(2, 2, 1) + gif_extension(0x01, std::string(12, '\x01') + "text") +
                     gif_control(4) + gif_image(2, 2, 2) + trailer,
                 2});
  out.push_back({"gif-images-after-the-trailer",
                 gif_head(2, 2) + gif_control(4) + gif_image(2, 2, 1) + trailer + gif_control(4) + gif_image(2, 2, 2) +
                     trailer + "after",
                 1});
  out.push_back({"gif-control-block-of-5-bytes-before-an-image",
                 gif_head(2, 2) + gif_control(4) + gif_image(2, 2, 1) + gif_control(5, false) + gif_image(2, 2, 2) +
                     trailer,
                 0});
  out.push_back({"gif-control-block-of-5-bytes-ended",
                 gif_head(2, 2) + gif_control(4) + gif_image(2, 2, 1) + gif_control(5) + gif_image(2, 2, 2) + trailer, 0});
  // A sub-block stating more bytes than the file holds after it.
  std::string past_the_end = gif_head(2, 2) + gif_control(4) + gif_image(1, 1, 1);
  past_the_end.resize(past_the_end.size() - 1);  // the empty sub-block
  out.push_back({"gif-sub-block-past-the-end", past_the_end + "\xf9" + std::string(20, '\x40'), 1});
  // PNG: libspng reads chunk after chunk to the end of the image data.
  const std::string png = one_bit_png_bytes(8, 8);
  std::string after_end = png;
  put_png_chunk(after_end, "IDAT", std::string(20, '\x11'));
  put_png_chunk(after_end, "IEND", "");
  out.push_back({"png-chunks-after-iend", after_end, 1});
  // libspng keeps at most 1000 ancillary chunks.
  const auto with_texts = [&](int count) {
    std::string out = png.substr(0, 33);  // the signature and IHDR
    for (int i = 0; i < count; ++i) put_png_chunk(out, "tEXt", "Comment\0a"s);
    return out + png.substr(33);
  };
  out.push_back({"png-201-text-chunks", with_texts(201), 1});
  out.push_back({"png-1001-text-chunks", with_texts(1001), 0});
  std::string unknown = png.substr(0, 33);
  for (int i = 0; i < 300; ++i) put_png_chunk(unknown, "zzZz", "");
  unknown += png.substr(33);
  out.push_back({"png-300-unknown-chunks", unknown, 1});
  // JPEG: libjpeg reads scan after scan; the decode allows kMaxJpegScans.
  out.push_back({"jpeg-100-scans", counted_scans_jpeg_bytes(16, 16, 100), 1});
  out.push_back({"jpeg-101-scans", counted_scans_jpeg_bytes(16, 16, 101), 0});
  const std::string baseline = plain_jpeg_bytes(16, 16, {30, 60, 90});
  out.push_back({"jpeg-dnl-after-the-scan", jpeg_with_after_scan(baseline, 1, "\xFF\xDC\x00\x04\x00\x10"s), 1});
  out.push_back({"jpeg-comments-between-scans",
                 jpeg_with_after_scan(plain_jpeg_bytes(16, 16, {30, 60, 90}, true), 3, "\xFF\xFE\x00\x05odd"s), 1});
  // A second scan header after the only scan of a baseline picture.
  const std::size_t sos = baseline.find("\xFF\xDA"s);
  const std::size_t sos_length = static_cast<std::uint8_t>(baseline[sos + 2]) << 8 | static_cast<std::uint8_t>(baseline[sos + 3]);
  out.push_back({"jpeg-second-scan-in-a-baseline-picture",
                 jpeg_with_after_scan(baseline, 1, baseline.substr(sos, 2 + sos_length) + "\x01\x02\x03"), 0});
  // BMP: stb finds the rows from the header's offset and the palette's
  // size; pixels inside the header, or a palette stb counts as empty (OS/2
  // headers count 12 bytes short), are refused.
  const std::size_t rows = bmp_pixel_bytes(17, 9, 8);
  const std::string bmp = declared_bmp_bytes(17, 9, {40, 8}, rows);
  std::string gap = with_le32(bmp, 10, static_cast<std::uint32_t>(bmp.size() - rows + 3));
  gap.insert(bmp.size() - rows, "\x7f\x7f\x7f");
  out.push_back({"bmp-pixels-after-a-gap", gap, 1});
  out.push_back({"bmp-rows-then-more-bytes", bmp + std::string(40, '\x22'), 1});
  out.push_back({"bmp-8-bit-pixels-at-offset-0", with_le32(bmp, 10, 0), 0});
  out.push_back({"bmp-os2-1-bit", declared_bmp_bytes(17, 9, {12, 1}, bmp_pixel_bytes(17, 9, 1)), 0});
  // A compression past 2^31 is none to stb, which reads the rows.
  out.push_back({"bmp-compression-past-2-billion-cut-short",
                 with_le32(declared_bmp_bytes(17, 9, {40, 1}, 16), 30, 0x9c000000u), 0});
  out.push_back({"bmp-24-bit-pixels-inside-the-header",
                 with_le32(declared_bmp_bytes(4, 4, {40, 24}, bmp_pixel_bytes(4, 4, 24)), 10, 30), 0});
  // ICO: the directory's entries may share bytes or point into it.
  const std::string two = png_bytes(2, 2, solid(2, 2, {10, 20, 30}));
  const auto at = static_cast<std::uint32_t>(6 + 2 * 16);
  const auto size = static_cast<std::uint32_t>(two.size());
  out.push_back({"ico-overlapping-entries", ico_layout_bytes({{2, 2, 32, size, at}, {1, 1, 32, size - 8, at + 8}}, two), 1});
  out.push_back({"ico-entry-in-the-directory", ico_layout_bytes({{1, 1, 32, 22, 0}, {2, 2, 32, size, at}}, two), 1});
  out.push_back({"ico-png-with-chunks-after-iend",
                 ico_layout_bytes({{8, 8, 1, static_cast<std::uint32_t>(after_end.size()), 22}}, after_end), 1});
  // WebP: libwebp's demuxer reads on inside a frame's chunk after its
  // image, so chunks and frames may nest there (it finds three frames in
  // the first file); libwebp gets the walked frames alone.
  const std::string pixel = one_pixel_vp8l_chunk();
  out.push_back({"webp-frame-nested-in-a-frame",
                 animated_webp_file(1, 1, frame_chunk(1, 1, pixel + frame_chunk(1, 1, pixel + frame_chunk(1, 1, pixel)))), 1});
  out.push_back({"webp-chunks-inside-a-frame",
                 animated_webp_file(1, 1, frame_chunk(1, 1, pixel + "XTRA\0\0\0\0EXIF\0\0\0\0"s) + frame_chunk(1, 1, pixel)),
                 2});
  return out;
}

}  // namespace kelpo::testing
