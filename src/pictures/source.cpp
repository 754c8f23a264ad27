#include "pictures/source.h"

#include <fmt/format.h>

#include "os/read_file.h"

namespace kelpo {

std::optional<std::filesystem::path> path_of_file_address(std::string_view address) {
  constexpr std::string_view kPrefix = "file:///";
  if (!address.starts_with(kPrefix)) return std::nullopt;
  std::string rest(address.substr(kPrefix.size()));
  std::filesystem::path path(rest);
  // "file:///home/a" loses the root's slash with the prefix; a drive path
  // ("C:/grid") is absolute as it stands.
  if (!path.is_absolute() && !rest.starts_with('/')) path = std::filesystem::path("/" + rest);
  return path;
}

std::expected<std::string, std::string> read_picture_bytes(std::string_view address, const HttpLimits& limits) {
  if (auto path = path_of_file_address(address)) {
    auto bytes = os::read_file(*path);
    if (!bytes) return std::unexpected(fmt::format("Could not read {}: {}", path->string(), bytes.error().message()));
    return std::move(*bytes);
  }
  if (address.starts_with("http://") || address.starts_with("https://")) {
    auto reply = http_get(std::string(address), std::nullopt, limits, HttpReplyKind::Image);
    if (!reply) return std::unexpected(reply.error().text());
    if (reply->status < 200 || reply->status > 299) {
      return std::unexpected(fmt::format("HTTP status {} for url ({})", reply->status, address));
    }
    return std::move(reply->body);
  }
  return std::unexpected(fmt::format("Unknown picture address {:?}", address));
}

}  // namespace kelpo
