/*
 * Builds the artwork services' addresses and lets two environment variables redirect them, but
 * only to a local server. artwork_servers_from_environment starts from a default-constructed
 * ArtworkServers and replaces a base only when loopback_override accepts it.
 */
#include "steamgriddb_client/servers.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>

#include "core/text.h"
#include "os/environment.h"

namespace kelpo {
namespace {

std::optional<std::string> loopback_override(std::string_view variable) {
  std::optional<std::string> value = os::env_var(variable);
  if (!value) return std::nullopt;
  // A rejected value is reported on stderr, and the field keeps its default.
  if (!is_loopback_base(*value)) {
    fmt::print(stderr,
               "Ignoring {} {}: only http://127.0.0.1:<port> or http://localhost:<port> is "
               "accepted\n",
               variable, quote(*value));
    return std::nullopt;
  }
  // Drops one trailing slash so callers joining with "/" do not write two.
  if (value->ends_with('/')) value->pop_back();
  return value;
}

}  // namespace

std::string ArtworkServers::public_game_url(std::uint64_t game_id) const {
  return fmt::format("{}/api/public/game/{}/", steamgriddb, game_id);
}

bool is_loopback_base(std::string_view url) {
  for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    if (!url.starts_with(prefix)) continue;
    std::string_view port = url.substr(prefix.size());
    if (port.ends_with('/')) port.remove_suffix(1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
    }
    unsigned number = 0;
    std::from_chars(port.data(), port.data() + port.size(), number);
    return number >= 1 && number <= 65535;
  }
  return false;
}

ArtworkServers artwork_servers_from_environment() {
  ArtworkServers servers;
  if (auto base = loopback_override("KELPO_STEAMGRIDDB_URL")) servers.steamgriddb = *base;
  if (auto base = loopback_override("KELPO_STEAM_CDN_URL")) servers.steam_cdn = *base;
  return servers;
}

}  // namespace kelpo
