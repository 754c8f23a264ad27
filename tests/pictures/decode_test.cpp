#include "pictures/decode.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>
#include <tuple>

#include "picture_fixtures.h"
#include "sample_pictures.h"
#include "pictures/budget.h"
#include "pictures/ico.h"
#include "pictures/source.h"
#include "test_support.h"
#include "text_bytes.h"

namespace kelpo {
namespace {

using testing::Rgba;

using testing::as_bytes;

Rgba pixel(const RgbaFrame& frame, int x, int y) {
  const std::uint8_t* p = frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void expect_near(Rgba got, Rgba want, int tolerance, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
  EXPECT_NEAR(got.a, want.a, tolerance) << where;
}

struct FormatCase {
  const char* name;
  PictureFormat format;
  std::string bytes;
  int tolerance;  // JPEG is lossy
};

// Every format a grid folder or SteamGridDB can hand us, with two colours so a
// mirrored or channel-swapped decode shows.
TEST(DecodePicture, EachFormatGivesTheRightSizeAndColours) {
  const Rgba red{220, 20, 30}, blue{10, 40, 230};
  const auto pixels = testing::two_halves(16, 8, red, blue);
  const std::vector<FormatCase> cases = {
      {"png", PictureFormat::Png, testing::png_bytes(16, 8, pixels), 0},
      {"jpeg", PictureFormat::Jpeg, testing::jpeg_bytes(16, 8, pixels), 12},
      {"webp", PictureFormat::Webp, testing::webp_bytes(16, 8, pixels), 0},
      {"ico with a bitmap", PictureFormat::Ico, testing::ico_bytes(16, 8, pixels), 0},
      {"ico with a png", PictureFormat::Ico, testing::ico_bytes(16, 8, pixels, testing::png_bytes(16, 8, pixels)), 0},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(sniff_picture_format(as_bytes(c.bytes)), c.format) << c.name;
    auto picture = decode_picture(as_bytes(c.bytes));
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    ASSERT_EQ(picture->frames.size(), 1u) << c.name;
    EXPECT_EQ(picture->width(), 16) << c.name;
    EXPECT_EQ(picture->height(), 8) << c.name;
    expect_near(pixel(picture->frames[0], 1, 0), red, c.tolerance, c.name);
    expect_near(pixel(picture->frames[0], 14, 7), blue, c.tolerance, c.name);
  }
}

TEST(DecodePicture, PalettedIconTakesColoursFromThePaletteAndTransparencyFromTheMask) {
  const std::string ico = testing::paletted_ico_bytes(8, 4, {0, 200, 100});
  auto picture = decode_picture(as_bytes(ico));
  ASSERT_TRUE(picture) << picture.error();
  expect_near(pixel(picture->frames[0], 3, 0), {0, 200, 100, 0}, 0, "top row, masked");
  expect_near(pixel(picture->frames[0], 3, 3), {0, 200, 100, 255}, 0, "bottom row");
}

TEST(DecodePicture, TwoFrameGifKeepsBothFramesWithTheirDelays) {
  const std::string gif = testing::gif_bytes(6, 4, {{255, 0, 0}, {0, 0, 255}}, 25);
  auto picture = decode_picture(as_bytes(gif));
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->frames.size(), 2u);
  EXPECT_TRUE(picture->animated());
  expect_near(pixel(picture->frames[0], 5, 3), {255, 0, 0}, 0, "first frame");
  expect_near(pixel(picture->frames[1], 0, 0), {0, 0, 255}, 0, "second frame");
  EXPECT_EQ(picture->frames[0].delay_ms, 250);
  EXPECT_EQ(picture->frames[1].delay_ms, 250);
}

// Damaged or hostile bytes fail with a reason; none is read past its end.
TEST(DecodePicture, DamagedBytesFailWithAReason) {
  const auto pixels = testing::solid(8, 8, {1, 2, 3});
  const std::string png = testing::png_bytes(8, 8, pixels);
  std::string huge_ico = testing::ico_bytes(8, 8, pixels);
  huge_ico[22 + 4] = '\xff', huge_ico[22 + 5] = '\xff', huge_ico[22 + 6] = '\xff', huge_ico[22 + 7] = '\x7f';
  std::string bad_offset = testing::ico_bytes(8, 8, pixels);
  bad_offset[18] = '\xff';
  // An image-data chunk announcing 900 MB in a file of a hundred bytes.
  std::string long_chunk = testing::one_bit_png_bytes(12, 12);
  const std::size_t data_chunk = long_chunk.find("IDAT") - 4;
  long_chunk.replace(data_chunk, 4, "\x35\xaf\x06\x1e");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "<html>404 Not Found</html>"},
      {"cut png", png.substr(0, png.size() / 2)},
      {"cut webp", testing::webp_bytes(8, 8, pixels).substr(0, 20)},
      {"cut ico", testing::ico_bytes(8, 8, pixels).substr(0, 60)},
      {"ico with an impossible width", huge_ico},
      {"ico pointing past its end", bad_offset},
      {"png with a chunk longer than the file", long_chunk},
  };
  for (const auto& [name, bytes] : cases) {
    auto picture = decode_picture(as_bytes(bytes));
    EXPECT_FALSE(picture) << name;
    if (!picture) {
      EXPECT_FALSE(picture.error().empty()) << name;
    }
  }
}

// 8x8 pixels, and image data that inflates to 400000 rows of two bytes: the
// decoder inflates the eight rows the header announces and no more, alone
// and inside an icon, so the picture is its eight rows.
TEST(DecodePicture, PngDataPastItsRowsIsNeverInflated) {
  const std::string png = testing::one_bit_png_bytes(8, 8, false, 400000);
  for (const bool in_icon : {false, true}) {
    auto picture = decode_picture(as_bytes(in_icon ? testing::ico_bytes(8, 8, {}, png) : png));
    ASSERT_TRUE(picture) << in_icon << ": " << picture.error();
    EXPECT_EQ(picture->width(), 8);
    EXPECT_EQ(picture->height(), 8);
  }
}

// Files that are small on disk but huge once decoded: each is refused by the
// limits, whatever path the bytes take, and the reason says so.
TEST(DecodePicture, PicturesPastTheLimitsAreRefusedAsTooLarge) {
  const std::string one_bit_png = testing::one_bit_png_bytes(20000, 12000);
  const std::string inside_limits_png = testing::one_bit_png_bytes(9000, 8000);  // 288 MB as RGBA
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"gif with 60 one-pixel frames on a 2048x2048 canvas", testing::gif_bomb_bytes(2048, 2048, 60)},
      {"gif with more frames than allowed", testing::gif_bomb_bytes(4, 4, kMaxPictureFrames + 1)},
      {"animated webp with 100 one-pixel frames on a 4096x4096 canvas", testing::webp_bomb_bytes(4096, 4096, 100)},
      {"png of 20000x12000", one_bit_png},
      {"png of 9000x8000", inside_limits_png},
      {"ico holding a png of 20000x12000", testing::ico_bytes(0, 0, {}, one_bit_png)},
      {"ico holding a png of 9000x8000", testing::ico_bytes(0, 0, {}, inside_limits_png)},
  };
  for (const auto& [name, bytes] : cases) {
    ASSERT_LT(bytes.size(), 512u * 1024) << name << " should be small on disk";
    auto picture = decode_picture(as_bytes(bytes));
    ASSERT_FALSE(picture) << name;
    EXPECT_NE(picture.error().find("too large"), std::string::npos) << name << ": " << picture.error();
  }
}

// The same kinds of files within the limits still decode, every frame kept.
TEST(DecodePicture, AnimationsWithinTheLimitsKeepEveryFrame) {
  auto gif = decode_picture(as_bytes(testing::gif_bomb_bytes(64, 32, 40)));
  ASSERT_TRUE(gif) << gif.error();
  ASSERT_EQ(gif->frames.size(), 40u);
  EXPECT_EQ(gif->width(), 64);
  EXPECT_EQ(gif->frames[0].delay_ms, 10);
  // Each frame draws its pixel on top of the ones before it.
  EXPECT_EQ(pixel(gif->frames[39], 39, 0).a, 255);
  EXPECT_EQ(pixel(gif->frames[0], 39, 0).a, 0);

  auto webp = decode_picture(as_bytes(testing::webp_bomb_bytes(64, 32, 40)));
  ASSERT_TRUE(webp) << webp.error();
  ASSERT_EQ(webp->frames.size(), 40u);
  EXPECT_EQ(webp->width(), 64);
  EXPECT_EQ(webp->frames[1].delay_ms, 50);
}

// An animation whose scaled frames pass what its caller keeps keeps its
// first frame only, and decodes no other; one within it keeps every frame.
// Either way its full-size frames are never held together: each is scaled
// as it is decoded. 64x32 frames scaled to 16 wide take 512 bytes each.
TEST(DecodePicture, AnAnimationPastWhatIsKeptKeepsItsFirstFrameOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t most_animation_bytes;
    std::size_t frames;
  };
  const Case cases[] = {
      {"GIF within", testing::gif_bomb_bytes(64, 32, 40), 40 * 512, 40},
      {"GIF past", testing::gif_bomb_bytes(64, 32, 40), 40 * 512 - 1, 1},
      {"WebP within", testing::webp_bomb_bytes(64, 32, 40), 40 * 512, 40},
      {"WebP past", testing::webp_bomb_bytes(64, 32, 40), 40 * 512 - 1, 1},
  };
  const std::size_t full_frames = 40 * 64 * 32 * 4;
  std::size_t within_peak = 0;
  for (const Case& c : cases) {
    PictureBudget whole_budget;
    ASSERT_TRUE(decode_picture(as_bytes(c.bytes), whole_budget)) << c.name;
    PictureBudget budget;
    auto picture = decode_picture_for_width_in_process(as_bytes(c.bytes), 16, budget, nullptr, c.most_animation_bytes);
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    EXPECT_EQ(picture->frames.size(), c.frames) << c.name;
    EXPECT_EQ(picture->width(), 16) << c.name;
    EXPECT_EQ(picture->height(), 8) << c.name;
    EXPECT_EQ(budget.in_use(), 0u) << c.name;
    EXPECT_LT(budget.peak() + full_frames / 2, whole_budget.peak()) << c.name;
    if (c.frames > 1) {
      within_peak = budget.peak();
    } else {
      EXPECT_LT(budget.peak(), within_peak) << c.name;
    }
  }
}

// Frames scaled as they are decoded are the frames decoded whole and then
// scaled, whatever each GIF frame's disposal leaves for the next: kept,
// cleared to the background, or restored to the canvas before it (which the
// decoder keeps apart when the whole frames are not kept).
TEST(DecodePicture, AnimationFramesScaledAsDecodedEqualWholeFramesScaled) {
  using testing::GifPatch;
  const std::vector<Rgba> palette{{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 0}};
  const std::vector<GifPatch> patches{
      {0, 0, 16, 8, 0, 1}, {2, 1, 4, 4, 1, 3}, {6, 2, 6, 4, 2, 2}, {1, 3, 8, 3, 3, 3},
      {9, 0, 5, 6, 1, 1},  {0, 4, 6, 4, 2, 3}, {4, 1, 8, 6, 3, 2}, {3, 3, 3, 3, 0, 1},
  };
  const std::pair<const char*, std::string> animations[] = {
      {"GIF", testing::gif_patches_bytes(16, 8, palette, patches)},
      {"WebP", testing::webp_bomb_bytes(16, 8, 6)},
  };
  auto gif = decode_picture(as_bytes(animations[0].second));
  ASSERT_TRUE(gif) << gif.error();
  ASSERT_EQ(gif->frames.size(), patches.size());
  for (std::size_t i = 1; i < patches.size(); ++i) EXPECT_NE(gif->frames[i].pixels, gif->frames[i - 1].pixels) << i;
  for (const auto& [name, bytes] : animations) {
    auto whole = decode_picture(as_bytes(bytes));
    ASSERT_TRUE(whole) << name << ": " << whole.error();
    ASSERT_GT(whole->frames.size(), 2u) << name;
    for (const int width : {5, 16, 40}) {
      const DecodedPicture expected = downscale_to_width(*whole, width);
      auto scaled = decode_picture_for_width_in_process(as_bytes(bytes), width);
      ASSERT_TRUE(scaled) << name << " at " << width << ": " << scaled.error();
      ASSERT_EQ(scaled->frames.size(), expected.frames.size()) << name << " at " << width;
      for (std::size_t i = 0; i < expected.frames.size(); ++i) {
        EXPECT_EQ(scaled->frames[i].width, expected.frames[i].width) << name << " frame " << i;
        EXPECT_EQ(scaled->frames[i].pixels, expected.frames[i].pixels) << name << " at " << width << ", frame " << i;
        EXPECT_EQ(scaled->frames[i].delay_ms, expected.frames[i].delay_ms) << name << " frame " << i;
      }
    }
    EXPECT_TRUE(check_picture(as_bytes(bytes))) << name;
  }
}

// JPEGs whose Huffman tables cannot be used: written past (more than 256
// codes), not a prefix code, or never defined. The decoder refuses the first
// two; a scan naming table 0 or 1 that the file never defines gets the
// standard table, as Motion-JPEG frames expect, and decodes.
TEST(DecodePicture, JpegWithDamagedHuffmanTablesIsRefused) {
  const std::string jpeg = testing::jpeg_bytes(8, 8, testing::solid(8, 8, {10, 20, 30}));
  const std::size_t segment = jpeg.find("\xff\xc4");
  ASSERT_NE(segment, std::string::npos);
  // The segment holds the DC table 0 (12 codes), then the AC table 0.
  const std::size_t dc_counts = segment + 5, ac_table = dc_counts + 16 + 12;
  ASSERT_EQ(jpeg[ac_table], '\x10');
  std::string overfull = jpeg;
  for (std::size_t i = 0; i < 16; ++i) overfull[dc_counts + i] = '\x20';
  // Three codes of one bit; the values that follow are unchanged.
  std::string not_prefix = jpeg;
  not_prefix.replace(dc_counts, 16, std::string("\x03\x00\x00\x00\x00\x00\x01\x01\x01\x01\x01\x01\x01\x01\x01\x00", 16));
  std::string ac_table_2 = jpeg;
  ac_table_2[ac_table] = '\x12';
  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"counts past 256", overfull, "the JPEG data is damaged: Bogus Huffman table definition"},
      {"not a prefix code", not_prefix, "the JPEG data is damaged: Bogus Huffman table definition"},
      {"scan using an undefined table", ac_table_2, nullptr},
      {"found by fuzzing", testing::kJpegScanWithUndefinedTable,
       "the JPEG data is damaged: Unsupported marker type 0x46"},
  };
  for (const auto& [name, bytes, reason] : cases) {
    auto picture = decode_picture(as_bytes(bytes));
    if (!reason) {
      ASSERT_TRUE(picture) << name << ": " << picture.error();
      EXPECT_EQ(picture->width(), 8) << name;
      continue;
    }
    ASSERT_FALSE(picture) << name;
    EXPECT_EQ(picture.error(), reason) << name;
  }
}

// A progressive JPEG defines each table just before the scan that uses it,
// and its first DC scan names an AC table that comes later: it decodes.
TEST(DecodePicture, ProgressiveJpegWithTablesBetweenScansDecodes) {
  auto picture = decode_picture(as_bytes(testing::kProgressiveJpeg));
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->width(), 16);
  EXPECT_EQ(picture->height(), 8);
  expect_near(pixel(picture->frames[0], 1, 4), {220, 20, 30}, 12, "left");
  expect_near(pixel(picture->frames[0], 14, 4), {10, 40, 230}, 12, "right");
}

// A chunk cut short at the end of the data is damage, even an empty one
// that carries nothing, when the picture needs what was cut; a file cut
// only in the end chunk, after the last row, holds the whole picture.
TEST(DecodePicture, PngEndingInsideAChunkIsRefused) {
  std::string cut_end = testing::one_bit_png_bytes(12, 12);
  cut_end.resize(cut_end.size() - 5);  // IEND's CRC, less one byte
  std::string empty_data_cut = testing::one_bit_png_bytes(12, 12, true);
  empty_data_cut.resize(empty_data_cut.find("IDAT") + 6);  // the empty chunk first, its CRC cut
  const std::vector<std::tuple<const char*, std::string, bool>> cases = {
      {"end cut in the last chunk's CRC", cut_end, true},
      {"empty image data chunk with its CRC cut", empty_data_cut, false},
      {"found by fuzzing", testing::kPngEmptyDataChunkCutShort, false},
  };
  for (const auto& [name, bytes, decodes] : cases) {
    for (const bool in_icon : {false, true}) {
      auto picture = decode_picture(as_bytes(in_icon ? testing::ico_bytes(12, 12, {}, bytes) : bytes));
      if (decodes) {
        ASSERT_TRUE(picture) << name << ": " << picture.error();
        EXPECT_EQ(picture->height(), 12) << name;
        continue;
      }
      ASSERT_FALSE(picture) << name << (in_icon ? " in an icon" : "");
      EXPECT_EQ(picture.error(), std::string(in_icon ? "the icon's PNG image: " : "") +
                                     "the PNG data is damaged: end of stream")
          << name;
    }
  }
}

// An empty image-data chunk ahead of the real one carries nothing: the PNG
// decodes as if it were not there, alone and inside an icon.
TEST(DecodePicture, EmptyImageDataChunkIsIgnored) {
  for (const bool in_icon : {false, true}) {
    std::string png = testing::one_bit_png_bytes(12, 12, true);
    if (in_icon) png = testing::ico_bytes(12, 12, {}, png);
    auto picture = decode_picture(as_bytes(png));
    ASSERT_TRUE(picture) << in_icon << ": " << picture.error();
    EXPECT_EQ(picture->width(), 12);
    expect_near(pixel(picture->frames[0], 11, 11), {0, 0, 0, 255}, 0, "black");
  }
}

// A GIF decoder holds three canvases (9 bytes a pixel) beside the frames:
// one whose canvas and frame need more than the whole budget is refused,
// by a download's check (which needs no frame) as by the window, so a
// download never keeps a picture the window cannot show.
TEST(DecodePicture, GifPastTheBudgetIsRefusedByTheCheckAsByTheWindow) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{16384, 4096}, {9000, 5000}}) {
    const std::string gif = testing::gif_bomb_bytes(width, height, 1);
    auto checked = check_picture(as_bytes(gif));
    ASSERT_FALSE(checked) << width;
    EXPECT_TRUE(checked.error().starts_with("the picture is too large: decoding it needs")) << checked.error();
    auto shown = decode_picture_for_width_in_process(as_bytes(gif), 300);
    ASSERT_FALSE(shown) << width;
    EXPECT_EQ(shown.error(), checked.error());
  }
  EXPECT_TRUE(check_picture(as_bytes(testing::gif_bomb_bytes(6000, 5000, 1))));
}

// 16-bit and interlaced PNGs decode to the same 8-bit pixels as the plain
// file, every row in its place (a pattern of rows and columns shows a row
// of one interlace pass put where another belongs).
TEST(DecodePicture, DeepAndInterlacedPngsDecodeToTheSamePixels) {
  const int width = 37, height = 23;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 6), p[1] = static_cast<std::uint8_t>(y * 11), p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = static_cast<std::uint8_t>(255 - y);
    }
  }
  for (const bool interlaced : {false, true}) {
    const std::string png = testing::png16_bytes(width, height, rgba, interlaced);
    ASSERT_FALSE(png.empty());
    for (const bool check_only : {false, true}) {
      if (check_only) {
        EXPECT_TRUE(check_picture(as_bytes(png))) << interlaced;
        continue;
      }
      auto picture = decode_picture(as_bytes(png));
      ASSERT_TRUE(picture) << interlaced << ": " << picture.error();
      EXPECT_EQ(picture->frames[0].pixels, rgba) << (interlaced ? "interlaced" : "not interlaced");
    }
  }
}

// A CMYK JPEG (as print artwork is sometimes saved) is shown in RGB: each
// colour is what its ink leaves of the light, times the black's.
TEST(DecodePicture, CmykJpegDecodesToRgb) {
  const std::vector<std::tuple<const char*, std::string, Rgba>> cases = {
      {"no ink", testing::cmyk_jpeg_bytes(16, 8, 255, 255, 255, 255), {255, 255, 255}},
      {"cyan", testing::cmyk_jpeg_bytes(16, 8, 0, 255, 255, 255), {0, 255, 255}},
      {"half black", testing::cmyk_jpeg_bytes(16, 8, 255, 255, 255, 128), {128, 128, 128}},
  };
  for (const auto& [name, jpeg, colour] : cases) {
    auto picture = decode_picture(as_bytes(jpeg));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    expect_near(pixel(picture->frames[0], 5, 5), colour, 3, name);
  }
}

// A progressive JPEG may hold at most kMaxJpegScans scans, each a pass over
// the whole picture; a valid file of 380 is refused once its scans pass the
// limit, whether checked or decoded.
TEST(DecodePicture, JpegWithHundredsOfScansIsRefused) {
  const std::string jpeg = testing::many_scans_jpeg_bytes(64, 48, {200, 100, 50});
  auto decoded = decode_picture(as_bytes(jpeg));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "the picture is too large: more than 100 scans");
  auto checked = check_picture(as_bytes(jpeg));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "the picture is too large: more than 100 scans");
}

// Every raster decode takes what it holds from the budget it is given, and
// gives it back when it ends; a picture that needs more than the whole
// budget is refused at once.
TEST(DecodePicture, DecodesReserveFromTheBudgetTheyAreGiven) {
  const auto pixels = testing::two_halves(600, 900, {200, 30, 40}, {30, 40, 200});
  const std::size_t frame = 600 * 900 * 4;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"png", testing::png_bytes(600, 900, pixels)},
      {"jpeg", testing::jpeg_bytes(600, 900, pixels)},
      {"gif", testing::gif_bomb_bytes(600, 900, 3)},
      {"webp", testing::webp_bytes(600, 900, pixels)},
      {"ico", testing::ico_bytes(600, 900, pixels)},
      {"bmp", testing::bmp_bytes(600, 900, pixels)},
  };
  for (const auto& [name, bytes] : cases) {
    PictureBudget budget(256 << 20);
    auto picture = decode_picture_for_width_in_process(as_bytes(bytes), 100, budget);
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    EXPECT_EQ(picture->width(), 100) << name;
    EXPECT_GE(budget.peak(), frame) << name << ": the full-size frame is counted";
    EXPECT_EQ(budget.in_use(), 0u) << name;
    if (std::string_view(name) == "bmp") {
      // Scaled straight from the decoder's output: no second full-size copy.
      EXPECT_LT(budget.peak(), 2 * frame) << name;
    }

    PictureBudget small(frame / 2);
    auto refused = decode_picture(as_bytes(bytes), small);
    ASSERT_FALSE(refused) << name;
    EXPECT_TRUE(refused.error().starts_with("the picture is too large: decoding it needs")) << name << ": " << refused.error();
  }
}

// Writes LZW codes as a GIF decoder reads them: the code width grows with
// the table, and a clear code starts it again. Two-bit pixels (codes from
// 3 bits up).
class GifCodes {
 public:
  static constexpr unsigned kClear = 4, kEnd = 5;

  void put(unsigned code) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += width_;
    while (count_ >= 8) {
      data_ += static_cast<char>(bits_ & 0xff);
      bits_ >>= 8;
      count_ -= 8;
    }
    if (code == kClear) {
      next_ = kClear + 2, width_ = 3, previous_ = false;
      return;
    }
    if (previous_) ++next_;
    if ((next_ & ((1u << width_) - 1)) == 0 && next_ <= 0xFFF) ++width_;
    previous_ = true;
  }
  // The code the table will give the next string: naming it repeats the
  // last string with its first pixel added, so each such code names a
  // string one pixel longer than the one before.
  unsigned next() const { return next_; }
  std::size_t size() const { return data_.size(); }

  // The image data: code size, sub-blocks, terminator.
  std::string image_data() {
    std::string data = data_;
    if (count_ > 0) data += static_cast<char>(bits_ & 0xff);
    std::string out = "\x02";
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      out += static_cast<char>(n);
      out.append(data, at, n);
    }
    return out + '\0';
  }

 private:
  std::string data_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  int width_ = 3;
  unsigned next_ = kClear + 2;
  bool previous_ = false;
};

// A 4x2 GIF of two frames, each all one colour of the palette. After the
// first frame's eight pixels its data goes on with `junk` bytes of codes
// naming ever longer strings, then the longest ones again and again (each
// naming thousands of pixels, for a frame that is already full), and ends
// in a code no table holds.
std::string gif_with_codes_past_the_first_frame(std::size_t junk) {
  std::string out = "GIF89a";
  testing::put16(out, 4), testing::put16(out, 2);
  out += static_cast<char>(0xF1);
  out += '\0', out += '\0';
  out += std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
  const auto frame = [&](GifCodes& codes) {
    out += "\x21\xF9\x04";
    out += '\0';
    testing::put16(out, 10);
    out += '\0', out += '\0';
    out += ',';
    testing::put16(out, 0), testing::put16(out, 0), testing::put16(out, 4), testing::put16(out, 2);
    out += '\0';
    out += codes.image_data();
  };
  GifCodes first;
  first.put(GifCodes::kClear);
  for (int i = 0; i < 8; ++i) first.put(1);
  const std::size_t pixels_end = first.size();
  while (first.size() - pixels_end < junk) {
    first.put(GifCodes::kClear);
    first.put(1);
    while (first.next() < 4095) first.put(first.next());
    for (int i = 0; i < 4000 && first.size() - pixels_end < junk; ++i) first.put(4095);
  }
  first.put(GifCodes::kClear);
  first.put(7);  // the table holds codes up to 6 after a clear
  frame(first);
  GifCodes second;
  second.put(GifCodes::kClear);
  for (int i = 0; i < 8; ++i) second.put(2);
  second.put(GifCodes::kEnd);
  frame(second);
  return out + ';';
}

// Codes more than a few bytes past a frame's last pixel draw nothing, and
// are never read: a frame followed by codes naming the longest strings (stb
// walks each string whole even when it draws none of it), a megabyte of
// them at most, and then by damage decodes as its pixels say, and so does
// the frame after it.
TEST(DecodePicture, GifCodesPastAFramesLastPixelAreNeverRead) {
  for (const std::size_t junk : {std::size_t{1000}, std::size_t{1} << 20}) {
    const std::string gif = gif_with_codes_past_the_first_frame(junk);
    const std::string name = fmt::format("{} bytes of codes past the frame", junk);
    EXPECT_TRUE(check_picture(as_bytes(gif))) << name;
    auto picture = decode_picture(as_bytes(gif));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    ASSERT_EQ(picture->frames.size(), 2u) << name;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        expect_near(pixel(picture->frames[0], x, y), {255, 0, 0}, 0, name + ", first frame");
        expect_near(pixel(picture->frames[1], x, y), {0, 255, 0}, 0, name + ", second frame");
      }
    }
  }
}

// A 24-bit BMP of the pixels (alpha dropped), its rows stored from the
// bottom as most writers do, or from the top under a negative height.
std::string bmp24_bytes(int width, int height, const std::vector<std::uint8_t>& rgba, bool top_down) {
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::string out = "BM";
  testing::put32(out, static_cast<std::uint32_t>(14 + 40 + row * static_cast<std::size_t>(height)));
  testing::put32(out, 0);
  testing::put32(out, 14 + 40);
  testing::put32(out, 40);
  testing::put32(out, static_cast<std::uint32_t>(width));
  testing::put32(out, static_cast<std::uint32_t>(top_down ? -height : height));
  testing::put16(out, 1);
  testing::put16(out, 24);
  for (int i = 0; i < 6; ++i) testing::put32(out, 0);
  for (int i = 0; i < height; ++i) {
    const int y = top_down ? i : height - 1 - i;
    std::string line;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      line += static_cast<char>(p[2]), line += static_cast<char>(p[1]), line += static_cast<char>(p[0]);
    }
    line.resize(row, '\0');
    out += line;
  }
  return out;
}

// A BMP stored from the top decodes to the same pixels as the same picture
// stored from the bottom, every row in its place, whichever entry point
// reads it; a BMP announcing the height no file can have is damaged.
TEST(DecodePicture, TopDownAndBottomUpBmpsDecodeToTheSamePixels) {
  const int width = 16, height = 9;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 15), p[1] = static_cast<std::uint8_t>(y * 28), p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  for (const bool top_down : {false, true}) {
    const std::string name = top_down ? "top-down" : "bottom-up";
    const std::string bmp = bmp24_bytes(width, height, rgba, top_down);
    EXPECT_EQ(sniff_picture_format(as_bytes(bmp)), PictureFormat::Bmp) << name;
    auto picture = decode_picture(as_bytes(bmp));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    EXPECT_EQ(picture->width(), width) << name;
    EXPECT_EQ(picture->height(), height) << name;
    EXPECT_EQ(picture->frames[0].pixels, rgba) << name;
    EXPECT_TRUE(check_picture(as_bytes(bmp))) << name;
    auto scaled = decode_picture_for_width_in_process(as_bytes(bmp), 8);
    ASSERT_TRUE(scaled) << name << ": " << scaled.error();
    EXPECT_EQ(scaled->frames[0].pixels, downscale_to_width(picture->frames[0], 8).pixels) << name;
  }
  // The shape fuzzing found once top-down files decoded: 16 bits a pixel,
  // its pixels cut short. stb would read the rest as zero; the rows are
  // counted before it sees the file, stored from the top or the bottom.
  const auto short_bmp = [](bool top_down) {
    std::string out = "BM";
    testing::put32(out, 14 + 40 + 6);
    testing::put32(out, 0);
    testing::put32(out, 14 + 40);
    testing::put32(out, 40);
    testing::put32(out, 16);
    testing::put32(out, static_cast<std::uint32_t>(top_down ? -8 : 8));
    testing::put16(out, 1);
    testing::put16(out, 16);
    for (int i = 0; i < 6; ++i) testing::put32(out, 0);
    return out + std::string("\xff\x7f\x1f\x00\xe0\x03", 6);
  };
  for (const bool top_down : {false, true}) {
    auto cut = decode_picture(as_bytes(short_bmp(top_down)));
    ASSERT_FALSE(cut) << top_down;
    EXPECT_EQ(cut.error(), "the picture is cut short") << top_down;
  }

  std::string impossible = bmp24_bytes(width, height, rgba, true);
  impossible.replace(22, 4, std::string("\x00\x00\x00\x80", 4));
  auto refused = decode_picture(as_bytes(impossible));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the picture is damaged");
}

TEST(Downscale, KeepsProportionsAndAveragesAndNeverEnlarges) {
  RgbaFrame frame;
  frame.width = 400;
  frame.height = 600;
  frame.pixels = testing::two_halves(400, 600, {200, 0, 0}, {0, 0, 200});
  const RgbaFrame small = downscale_to_width(frame, 100);
  EXPECT_EQ(small.width, 100);
  EXPECT_EQ(small.height, 150);
  expect_near(pixel(small, 0, 0), {200, 0, 0}, 0, "left");
  expect_near(pixel(small, 99, 149), {0, 0, 200}, 0, "right");
  const RgbaFrame same = downscale_to_width(frame, 1000);
  EXPECT_EQ(same.width, 400);
  EXPECT_EQ(same.pixels, frame.pixels);
}

// Scaling rows as a decoder hands them out gives, pixel for pixel, the box
// filter over the whole frame: at widths that divide the source evenly and
// ones that do not, and for sides where one output row covers one source
// row or many.
TEST(Downscale, RowByRowEqualsTheBoxFilterOverTheWholeFrame) {
  const auto box = [](const RgbaFrame& frame, int out_w) {
    const int out_h = std::max(1, static_cast<int>(static_cast<long long>(frame.height) * out_w / frame.width));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) * out_h * 4);
    for (int y = 0; y < out_h; ++y) {
      const int y0 = y * frame.height / out_h, y1 = std::max(y0 + 1, (y + 1) * frame.height / out_h);
      for (int x = 0; x < out_w; ++x) {
        const int x0 = x * frame.width / out_w, x1 = std::max(x0 + 1, (x + 1) * frame.width / out_w);
        for (int c = 0; c < 4; ++c) {
          unsigned sum = 0;
          for (int sy = y0; sy < y1; ++sy) {
            for (int sx = x0; sx < x1; ++sx) sum += frame.pixels[(static_cast<std::size_t>(sy) * frame.width + sx) * 4 + c];
          }
          out[(static_cast<std::size_t>(y) * out_w + x) * 4 + c] = static_cast<std::uint8_t>(sum / ((y1 - y0) * (x1 - x0)));
        }
      }
    }
    return out;
  };
  for (const auto& [width, height, out_w] : std::vector<std::tuple<int, int, int>>{
           {600, 900, 100}, {601, 899, 100}, {1000, 3, 7}, {37, 500, 36}, {5, 5, 2}, {300, 1, 299}}) {
    RgbaFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    EXPECT_EQ(downscale_to_width(frame, out_w).pixels, box(frame, out_w)) << width << "x" << height << " to " << out_w;
  }
  // A PNG, a JPEG and a BMP scaled while they decode equal the decoded
  // frame scaled afterwards.
  const auto pixels = testing::two_halves(601, 899, {200, 30, 40}, {30, 40, 200});
  for (const std::string& file : {testing::png_bytes(601, 899, pixels), testing::jpeg_bytes(601, 899, pixels),
                                  testing::bmp_bytes(601, 899, pixels)}) {
    auto whole = decode_picture(as_bytes(file));
    auto scaled = decode_picture_for_width_in_process(as_bytes(file), 100);
    ASSERT_TRUE(whole && scaled);
    EXPECT_EQ(scaled->frames[0].pixels, downscale_to_width(whole->frames[0], 100).pixels);
  }
}

TEST(PictureSource, FilesAreReadByPathAndAddressesOnlyOverTheWeb) {
  testing::TempDir dir;
  const auto file = dir / "grid" / "5p.png";
  testing::write_file(file, "bytes");
  auto read = read_picture_file(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "bytes");
  auto missing = read_picture_file(dir / "none.png");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("none.png"), std::string::npos);
  for (const std::string& address : std::vector<std::string>{"file:///" + file.generic_string(), "file://///host/share/x.png",
                                    std::string("ftp://x/y.png"), file.string()}) {
    auto refused = read_picture_bytes(address, {});
    ASSERT_FALSE(refused) << address;
    EXPECT_TRUE(refused.error().starts_with("Pictures are fetched only over http or https: ")) << refused.error();
  }
}

}  // namespace
}  // namespace kelpo
