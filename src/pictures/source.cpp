#include "pictures/source.h"

#include <fmt/format.h>

#include <fstream>

#include "os/read_file.h"
#include "pictures/decode.h"
#include "pictures/limits.h"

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
  char head[16] = {};
  file.read(head, sizeof head);
  const auto got = static_cast<std::size_t>(file.gcount());
  return sniff_picture_format({reinterpret_cast<const std::uint8_t*>(head), got}) != PictureFormat::Unknown;
}

std::expected<std::string, std::string> read_picture_bytes(std::string_view address, const HttpLimits& limits) {
  // Checked here as well as by the HTTP client, so the refusal names the
  // rule rather than a transfer error.
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    return std::unexpected(fmt::format("Pictures are fetched only over http or https: {:?}", address));
  }
  auto reply = http_get(std::string(address), std::nullopt, limits, HttpReplyKind::Image);
  if (!reply) return std::unexpected(reply.error().text());
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(fmt::format("HTTP status {} for url ({})", reply->status, address));
  }
  return std::move(reply->body);
}

}  // namespace kelpo
