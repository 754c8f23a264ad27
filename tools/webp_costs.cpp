// Checks the WebP cost model (src/pictures/webp_cost.h) against libwebp
// itself: decodes each file (each frame of an animation) with libwebp, as
// Kelpo's decoder does, while counting the heap libwebp holds, and prints
// that peak beside what Kelpo reserves for the decode. A file whose headers
// Kelpo refuses is listed with the reason, and whether libwebp would have
// decoded it.
//
//   kelpo-webp-costs <file>...
//
// Exits 1 when libwebp held more than the reservation anywhere. The heap is
// counted by replacing malloc and its kin in this program (glibc only), so
// the tool is built on Linux alone.
#include <malloc.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "pictures/webp_cost.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

// Only the decode under test is counted, on this program's one thread.
struct HeapCount {
  bool on = false;
  std::size_t now = 0;
  std::size_t peak = 0;
} heap;

void counted(void* p) {
  if (!p || !heap.on) return;
  heap.now += malloc_usable_size(p);
  if (heap.now > heap.peak) heap.peak = heap.now;
}
void uncounted(void* p) {
  if (!p || !heap.on) return;
  const std::size_t size = malloc_usable_size(p);
  heap.now = heap.now > size ? heap.now - size : 0;
}

// libwebp's heap peak while it decodes `image` into an RGBA buffer of its
// own size, which is the caller's (Kelpo's frame or libwebp's canvas) and
// not counted.
std::pair<std::size_t, bool> decode_peak(std::span<const std::uint8_t> image) {
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  if (WebPGetFeatures(image.data(), image.size(), &config.input) != VP8_STATUS_OK) return {0, false};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(config.input.width) * config.input.height * 4);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba.data();
  config.output.u.RGBA.stride = config.input.width * 4;
  config.output.u.RGBA.size = rgba.size();
  heap = {true, 0, 0};
  const bool decoded = WebPDecode(image.data(), image.size(), &config) == VP8_STATUS_OK;
  heap.on = false;
  WebPFreeDecBuffer(&config.output);
  return {heap.peak, decoded};
}

// Prints one image's line; false when libwebp held more than reserved.
bool report(const char* file, int frame, std::span<const std::uint8_t> image) {
  const auto reserved = kelpo::webp_decoder_bytes(image);
  const auto [peak, decoded] = decode_peak(image);
  const std::string where = frame > 0 ? std::string(file) + " frame " + std::to_string(frame) : file;
  if (!reserved) {
    std::printf("%s: refused (%s); libwebp %s\n", where.c_str(), reserved.error().c_str(),
                decoded ? "decodes it" : "fails too");
    return true;
  }
  std::printf("%s: libwebp held %zu KB, reserved %zu KB%s\n", where.c_str(), peak >> 10, *reserved >> 10,
              peak > *reserved ? "  MORE THAN RESERVED" : "");
  return peak <= *reserved;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  counted(p);
  return p;
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  counted(p);
  return p;
}
extern "C" void* realloc(void* old, std::size_t size) {
  uncounted(old);
  void* p = __libc_realloc(old, size);
  counted(p);
  return p;
}
extern "C" void free(void* p) {
  uncounted(p);
  __libc_free(p);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelpo-webp-costs <file>...\n");
    return 2;
  }
  bool within = true;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
      std::printf("%s: not a WebP libwebp reads\n", argv[i]);
      continue;
    }
    if (!features.has_animation) {
      within = report(argv[i], 0, file) && within;
      continue;
    }
    WebPData data{file.data(), file.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (!demuxer) {
      std::printf("%s: an animation libwebp cannot read\n", argv[i]);
      continue;
    }
    WebPIterator frame;
    for (int n = 1; WebPDemuxGetFrame(demuxer, n, &frame); ++n) {
      within = report(argv[i], n, {frame.fragment.bytes, frame.fragment.size}) && within;
      WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demuxer);
  }
  return within ? 0 : 1;
}
