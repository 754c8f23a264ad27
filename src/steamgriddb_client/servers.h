// The servers that the artwork code talks to, as one value that callers pass
// down: SteamGridDB (its web API under "/api/v2" and its public game endpoint)
// and Steam's content server (store images and client icons).
//
// The defaults are the real HTTPS servers. For whole runs of the program
// against a loopback server (tests, the demo) the variables
// KELPO_STEAMGRIDDB_URL and KELPO_STEAM_CDN_URL replace the two bases, but
// only when they name http://127.0.0.1:<port> or http://localhost:<port>:
// anything else is refused with one line on standard error, so the API key
// can never be sent to a host the variable names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "steamgriddb_client/http.h"

namespace kelpo {

inline constexpr std::string_view kSteamGridDbSite = "https://www.steamgriddb.com";
inline constexpr std::string_view kSteamCdnSite = "https://cdn.cloudflare.steamstatic.com";

struct ArtworkServers {
  // Scheme, host and port of SteamGridDB, without a trailing slash.
  std::string steamgriddb = std::string(kSteamGridDbSite);
  // Scheme, host and port of Steam's content server, without a trailing slash.
  std::string steam_cdn = std::string(kSteamCdnSite);
  HttpLimits limits;

  // "{steamgriddb}/api/v2": the base of the web API.
  std::string api_base() const { return steamgriddb + "/api/v2"; }
  // "{steamgriddb}/api/public/game/{game_id}/".
  std::string public_game_url(std::uint64_t game_id) const;
};

// True for "http://127.0.0.1:<port>" and "http://localhost:<port>" (port 1 to
// 65535), with or without one trailing slash.
bool is_loopback_base(std::string_view url);

// The defaults, with each variable that is set and names a loopback base put
// in place of its base (trailing slash dropped).
ArtworkServers artwork_servers_from_environment();

}  // namespace kelpo
