#include "pictures/source.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <span>

#include "os/read_file.h"
#include "pictures/decode.h"
#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/svg.h"

namespace kelpo {

std::expected<std::string, std::string> read_picture_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxPictureFileBytes) {
    return std::unexpected(fmt::format("Could not read {}: the file is larger than {} MB", path.string(),
                                       kMaxPictureFileBytes >> 20));
  }
  auto bytes = os::read_file(path);
  if (!bytes) return std::unexpected(fmt::format("Could not read {}: {}", path.string(), bytes.error().message()));
  return std::move(*bytes);
}

bool file_holds_picture(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // The binary formats tell themselves in 16 bytes; an SVG may first hold a
  // declaration and comments of any length, so its head is read on until
  // the <svg> element shows or cannot come, within the picture file limit.
  std::string head(16, '\0');
  std::size_t got = 0;
  for (;;) {
    file.read(head.data() + got, static_cast<std::streamsize>(head.size() - got));
    got += static_cast<std::size_t>(file.gcount());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.data()), got);
    if (sniff_picture_format(bytes) != PictureFormat::Unknown) return true;
    if (got < head.size() || head.size() >= kMaxPictureFileBytes || !may_start_svg(bytes)) return false;
    head.resize(std::min<std::size_t>(head.size() * 4, kMaxPictureFileBytes));
  }
}

std::expected<std::string, std::string> read_picture_bytes(std::string_view address, const HttpLimits& limits,
                                                           const os::CancelSignal* cancel) {
  // Checked here as well as by the HTTP client, so the refusal names the
  // rule rather than a transfer error.
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    return std::unexpected(fmt::format("Pictures are fetched only over http or https: {:?}", address));
  }
  auto reply = http_get(std::string(address), std::nullopt, limits, HttpReplyKind::Image, cancel);
  if (!reply && load_ended(cancel)) return std::unexpected(std::string(kLoadEndedReason));
  if (!reply) return std::unexpected(reply.error().text());
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(fmt::format("HTTP status {} for url ({})", reply->status, address));
  }
  return std::move(reply->body);
}

}  // namespace kelpo
