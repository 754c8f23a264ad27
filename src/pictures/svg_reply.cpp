/*
 * Builds and parses the child's reply: a 16-byte header of magic and three little-endian 32-bit
 * words, then either a frame's pixels or a refusal's text. The writing side keeps refusals short
 * and printable; the reading side checks every field again and maps anything unexpected to one
 * fixed bad-reply reason.
 */
#include "pictures/svg_reply.h"

#include <algorithm>
#include <cstring>

#include "pictures/limits.h"

namespace kelpo {
namespace {

constexpr std::string_view kMagic = "KSVG";
constexpr std::uint32_t kFrameKind = 1;
constexpr std::uint32_t kRefusalKind = 2;
constexpr std::string_view kBadReply = "the SVG drawing sent a bad reply";

// Low byte first: 0x01020304 is written as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Reads four bytes from `at` with no bounds check; read_svg_reply checks the reply holds a whole
// header before calling it.
std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// Always 4 + 3 × 4 = 16 bytes, the size kSvgReplyHeaderBytes names.
std::string header(std::uint32_t kind, std::uint32_t a, std::uint32_t b) {
  std::string out(kMagic);
  put_u32(out, kind);
  put_u32(out, a);
  put_u32(out, b);
  return out;
}

// Well-formed UTF-8 without control characters: text fit to be shown.
bool printable_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7f) return false;
      ++i;
      continue;
    }
    // Lead bytes 0x80 to 0xc1 are continuation bytes or would start overlong two-byte forms, so
    // they get length 0 and fail.
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || lead > 0xf4 || i + length > text.size()) return false;
    // Keeps the lead's payload bits: the mask is 0x7f >> 2 = 0x1f for two bytes, 0x0f for three,
    // 0x07 for four.
    std::uint32_t code = lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // Refuses overlong forms, values past U+10FFFF, surrogates, and the C1 controls U+0080 to
    // U+009F.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || (code >= 0x80 && code < 0xa0)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string svg_frame_reply(const RgbaFrame& frame) {
  // The pixels follow unchanged, so read_svg_reply accepts the reply only if the frame holds
  // exactly width × height × 4 bytes.
  std::string out = header(kFrameKind, static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height));
  out.append(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
  return out;
}

std::string svg_refusal_reply(std::string_view reason) {
  // Cuts at kMaxSvgRefusalBytes, stepping back over continuation bytes so no character is split; a
  // two-byte character starting at byte 255 is dropped whole, leaving 255 bytes.
  if (reason.size() > kMaxSvgRefusalBytes) {
    std::size_t cut = kMaxSvgRefusalBytes;
    while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xc0) == 0x80) --cut;
    reason = reason.substr(0, cut);
  }
  // A reason may quote the document; the parent shows only clean text.
  if (reason.empty() || !printable_utf8(reason)) reason = "the SVG could not be drawn";
  // The second word is 0 for a refusal; the reader refuses any other value there.
  std::string out = header(kRefusalKind, static_cast<std::uint32_t>(reason.size()), 0);
  out.append(reason);
  return out;
}

// Allows a frame one pixel wider than asked for and kMaxPictureSide tall, capped by
// kMaxDecodedBytes; width 300 allows 301 × kMaxPictureSide × 4 bytes, and width 0 the whole cap.
// The refusal size is a floor, so a refusal always fits.
std::size_t max_svg_reply_bytes(int width) {
  const std::size_t side = static_cast<std::size_t>(kMaxPictureSide);
  const std::size_t frame = width > 0 ? std::min((static_cast<std::size_t>(width) + 1) * side * 4, kMaxDecodedBytes)
                                      : kMaxDecodedBytes;
  return kSvgReplyHeaderBytes + std::max(frame, kMaxSvgRefusalBytes);
}

std::expected<DecodedPicture, std::string> read_svg_reply(std::string_view reply, int width) {
  // Shorter than a header or lacking the magic is bad before any word is read, which keeps get_u32
  // inside the reply.
  if (reply.size() < kSvgReplyHeaderBytes || reply.substr(0, 4) != kMagic) return std::unexpected(std::string(kBadReply));
  const std::uint32_t kind = get_u32(reply, 4);
  const std::uint32_t a = get_u32(reply, 8);
  const std::uint32_t b = get_u32(reply, 12);
  const std::string_view body = reply.substr(kSvgReplyHeaderBytes);
  if (kind == kRefusalKind) {
    // A refusal needs a non-empty length of at most kMaxSvgRefusalBytes, 0 in the second word, a
    // body of exactly that length, and printable text.
    if (a == 0 || a > kMaxSvgRefusalBytes || b != 0 || body.size() != a || !printable_utf8(body)) {
      return std::unexpected(std::string(kBadReply));
    }
    return std::unexpected(std::string(body));
  }
  // Both sides are compared as unsigned before the cast, so a huge word can never turn into a
  // negative int.
  if (kind != kFrameKind || a > static_cast<std::uint32_t>(kMaxPictureSide) ||
      b > static_cast<std::uint32_t>(kMaxPictureSide)) {
    return std::unexpected(std::string(kBadReply));
  }
  const int frame_width = static_cast<int>(a), frame_height = static_cast<int>(b);
  // One pixel over the asked width is allowed; the body length is computed in size_t, so a 2 × 3
  // frame must carry exactly 24 bytes.
  if (!picture_size_ok(frame_width, frame_height) || (width > 0 && frame_width > width + 1) ||
      body.size() != static_cast<std::size_t>(a) * b * 4) {
    return std::unexpected(std::string(kBadReply));
  }
  RgbaFrame frame;
  frame.width = frame_width;
  frame.height = frame_height;
  frame.pixels.assign(reinterpret_cast<const std::uint8_t*>(body.data()),
                      reinterpret_cast<const std::uint8_t*>(body.data()) + body.size());
  DecodedPicture picture;
  picture.frames.push_back(std::move(frame));
  return picture;
}

}  // namespace kelpo
