// libwebp is handed the animation container rebuilt from Kelpo's walk, never
// the file: ordinary animations, as libwebp's own encoder and muxer write
// them, decode to the same frames as libwebp alone makes of the file, and
// layouts that hide chunks or frames inside a frame give libwebp nothing but
// the frames the walk read and costed.
#include <gtest/gtest.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostile_pictures.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/webp_walk.h"
#include "text_bytes.h"
#include "webp_fixtures.h"

namespace kelpo {
namespace {

using testing::as_bytes;

struct Frames {
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<int> timestamps;
};

// What libwebp's animation decoder alone makes of the bytes.
Frames libwebp_frames(const std::string& bytes) {
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                        WebPAnimDecoderDelete);
  Frames frames;
  if (!decoder) return frames;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder.get(), &info);
  const std::size_t size = std::size_t{info.canvas_width} * info.canvas_height * 4;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) break;
    frames.pixels.emplace_back(pixels, pixels + size);
    frames.timestamps.push_back(timestamp);
  }
  return frames;
}

// An animation as gif2webp and img2webp write it: libwebp's animation
// encoder (frames cut to what changed, blended or not, ALPH chunks beside
// lossy images), then the muxer adding an ICC profile, EXIF and XMP.
std::string encoded_animation(int width, int height, bool lossless, std::uint8_t alpha) {
  WebPAnimEncoderOptions encoder_options;
  WebPAnimEncoderOptionsInit(&encoder_options);
  std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
      WebPAnimEncoderNew(width, height, &encoder_options), WebPAnimEncoderDelete);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless ? 1 : 0;
  config.quality = 70;
  config.method = 0;
  int timestamp = 0;
  for (int i = 0; i < 4; ++i, timestamp += 80) {
    std::vector<std::uint8_t> rgba = testing::artwork_pixels(width, height, i * 3, alpha);
    // A still corner across frames, so the encoder cuts sub-frames.
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width / 2; ++x) rgba[(static_cast<std::size_t>(y) * width + x) * 4] = 200;
    }
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width, picture.height = height, picture.use_argb = 1;
    WebPPictureImportRGBA(&picture, rgba.data(), width * 4);
    const bool added = WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
    WebPPictureFree(&picture);
    if (!added) return {};
  }
  WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr);
  WebPData animation;
  WebPDataInit(&animation);
  if (!WebPAnimEncoderAssemble(encoder.get(), &animation)) return {};
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&animation, 1), WebPMuxDelete);
  WebPDataClear(&animation);
  const std::string icc(560, 'i'), exif = "Exif\0\0MM", xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  for (const auto& [tag, payload] : {std::pair{"ICCP", &icc}, {"EXIF", &exif}, {"XMP ", &xmp}}) {
    const WebPData chunk{reinterpret_cast<const std::uint8_t*>(payload->data()), payload->size()};
    WebPMuxSetChunk(mux.get(), tag, &chunk, 1);
  }
  WebPData file;
  WebPDataInit(&file);
  WebPMuxAssemble(mux.get(), &file);
  std::string out(reinterpret_cast<const char*>(file.bytes), file.size);
  WebPDataClear(&file);
  return out;
}

TEST(WebpContainer, AnimationsOfLibwebpsEncoderDecodeAsLibwebpAloneDecodesThem) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"lossy, translucent (ALPH chunks)", encoded_animation(96, 64, false, 180)},
      {"lossy, opaque", encoded_animation(96, 64, false, 255)},
      {"lossless, translucent", encoded_animation(96, 64, true, 120)},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    ASSERT_NE(c.bytes.find("ICCP"), std::string::npos) << c.name;
    const Frames expected = libwebp_frames(c.bytes);
    ASSERT_EQ(expected.pixels.size(), 4u) << c.name;
    auto picture = decode_picture(as_bytes(c.bytes));
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    ASSERT_EQ(picture->frames.size(), expected.pixels.size()) << c.name;
    int previous = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
      EXPECT_TRUE(picture->frames[i].pixels == expected.pixels[i]) << c.name << ", frame " << i;
      EXPECT_EQ(picture->frames[i].delay_ms, expected.timestamps[i] - previous) << c.name << ", frame " << i;
      previous = expected.timestamps[i];
    }
  }
}

// A one-pixel lossless frame of one colour, as an ANMF payload's image.
std::string one_pixel_webp(testing::Rgba colour) {
  return testing::webp_bytes(1, 1, testing::solid(1, 1, colour)).substr(12);
}

// An ANMF chunk of a 1x1 frame at the corner whose payload holds `image`
// and then `after`, inside the same chunk.
std::string frame_with(const std::string& image, const std::string& after) {
  std::string chunk = testing::frame_chunk(1, 1, image + after);
  return chunk;
}

std::string empty_chunks(const char* tag, int count) {
  std::string chunks;
  for (int i = 0; i < count; ++i) testing::put_riff_chunk(chunks, tag, "");
  return chunks;
}

constexpr testing::Rgba kGreen{0, 200, 0}, kRed{200, 0, 0};

TEST(WebpContainer, WhatAFrameHoldsAfterItsImageNeverReachesLibwebp) {
  const std::string green = one_pixel_webp(kGreen), red = one_pixel_webp(kRed);
  // A frame libwebp would spend 48 MB of tables and a 256x256 canvas on.
  const std::string heavy = testing::frame_chunk(256, 256, testing::huffman_groups_vp8l_chunk(256, 256, 4096));
  std::string alpha_then_lossless;
  testing::put_riff_chunk(alpha_then_lossless, "ALPH", std::string(4, '\0'));
  alpha_then_lossless += green;
  std::string past_the_frame = testing::frame_chunk(1, 1, green);
  past_the_frame[4] = static_cast<char>(past_the_frame[4] - 2);  // the ANMF ends inside its image
  struct Layout {
    const char* name;
    std::string chunks;                    // after VP8X and ANIM
    std::vector<testing::Rgba> corners;    // the frames' top-left pixels; none: refused as damaged
  };
  const std::vector<Layout> layouts = {
      {"empty unknown chunks after the image", frame_with(green, empty_chunks("ZZZZ", 40)), {kGreen}},
      {"EXIF chunks after the image", frame_with(green, empty_chunks("EXIF", 40)), {kGreen}},
      {"a frame after the image", frame_with(green, heavy) + testing::frame_chunk(1, 1, red), {kGreen, kRed}},
      {"frames nested two deep", frame_with(green, frame_with(red, heavy)) + testing::frame_chunk(1, 1, red),
       {kGreen, kRed}},
      {"an image chunk after the image", frame_with(green, red), {kGreen}},
      {"a frame with nothing after its image", testing::frame_chunk(1, 1, green), {kGreen}},
      {"an ALPH chunk before a lossless image", testing::frame_chunk(1, 1, alpha_then_lossless), {}},
      {"an image running past its frame", past_the_frame, {}},
  };
  for (const Layout& layout : layouts) {
    const std::string bytes = testing::animated_webp_file(256, 256, layout.chunks);
    auto walk = walk_webp_animation(as_bytes(bytes));
    ASSERT_TRUE(walk) << layout.name << ": " << walk.error();
    // The container libwebp gets holds the walk's frames and nothing else.
    const std::vector<std::uint8_t> rebuilt = rebuild_webp_animation(*walk);
    ASSERT_EQ(rebuilt.size(), rebuilt_webp_animation_bytes(*walk)) << layout.name;
    const WebPData data{rebuilt.data(), rebuilt.size()};
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&data), WebPDemuxDelete);
    if (!walk->readable.empty()) {
      ASSERT_TRUE(demuxer) << layout.name;
      ASSERT_EQ(WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT), walk->readable.size()) << layout.name;
      WebPChunkIterator chunk;
      EXPECT_FALSE(WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) << layout.name;
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    PictureBudget budget;
    auto picture = decode_picture(as_bytes(bytes), budget);
    if (layout.corners.empty()) {
      ASSERT_FALSE(picture) << layout.name;
      EXPECT_EQ(picture.error(), "the animated WebP data is damaged") << layout.name;
      continue;
    }
    ASSERT_TRUE(picture) << layout.name << ": " << picture.error();
    ASSERT_EQ(picture->frames.size(), layout.corners.size()) << layout.name;
    for (std::size_t i = 0; i < layout.corners.size(); ++i) {
      const std::vector<std::uint8_t>& p = picture->frames[i].pixels;
      const testing::Rgba want = layout.corners[i];
      EXPECT_TRUE(p[0] == want.r && p[1] == want.g && p[2] == want.b) << layout.name << ", frame " << i;
    }
    // Two canvases, the frames kept and small change: no frame's tables.
    EXPECT_LT(budget.peak(), std::size_t{8} << 20) << layout.name;
  }
}

// Chunks a frame holds after its image count with the file's other chunks,
// wherever they are: a frame holding millions of them is refused as the same
// file with them beside its frames is.
TEST(WebpContainer, ChunksInsideFramesCountWithTheChunksBesideThem) {
  const std::string green = one_pixel_webp(kGreen);
  // VP8X and ANIM come first.
  const int room = static_cast<int>(kMaxWebpChunksBesideFrames) - 2;
  struct Case {
    const char* name;
    std::string chunks;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"all in one frame", frame_with(green, empty_chunks("ZZZZ", room)), false},
      {"one more in one frame", frame_with(green, empty_chunks("ZZZZ", room + 1)), true},
      {"shared by two frames and the file",
       frame_with(green, empty_chunks("ZZZZ", room / 2)) + empty_chunks("XMP ", 1) +
           frame_with(green, empty_chunks("ZZZZ", room - room / 2 - 1)),
       false},
      {"one more shared", frame_with(green, empty_chunks("ZZZZ", room / 2)) + empty_chunks("XMP ", 1) +
                              frame_with(green, empty_chunks("ZZZZ", room - room / 2)),
       true},
      {"in a frame whose image does not read", testing::frame_chunk(1, 1, empty_chunks("ZZZZ", room + 1)), true},
  };
  for (const Case& c : cases) {
    const std::string bytes = testing::animated_webp_file(1, 1, c.chunks);
    auto picture = decode_picture(as_bytes(bytes));
    if (!c.refused) {
      EXPECT_TRUE(picture) << c.name << ": " << picture.error();
      continue;
    }
    ASSERT_FALSE(picture) << c.name;
    EXPECT_EQ(picture.error(), "the picture is too large: its WebP data holds more than 64 chunks beside its frames")
        << c.name;
  }
}

TEST(WebpContainer, AFrameBeforeTheAnimationChunkIsDamaged) {
  // libwebp's demuxer refuses it; so does the walk, before a rebuilt
  // container could put the two in order.
  std::string anim;
  testing::put32(anim, 0);
  testing::put16(anim, 0);
  std::string body = "WEBP", vp8x = "\x02";
  vp8x.append(3, '\0');
  testing::put24(vp8x, 0), testing::put24(vp8x, 0);
  testing::put_riff_chunk(body, "VP8X", vp8x);
  body += testing::frame_chunk(1, 1, one_pixel_webp(kGreen));
  testing::put_riff_chunk(body, "ANIM", anim);
  std::string file = "RIFF";
  testing::put32(file, static_cast<std::uint32_t>(body.size()));
  file += body;
  EXPECT_TRUE(libwebp_frames(file).pixels.empty());
  auto picture = decode_picture(as_bytes(file));
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error(), "the animated WebP data is damaged");
}

}  // namespace
}  // namespace kelpo
