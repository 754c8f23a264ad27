/*
 * Checks which overriding server addresses are accepted and how artwork_servers_from_environment
 * applies them: loopback values from the two environment variables replace the defaults, and any
 * other value is reported on stderr and ignored.
 */
#include "steamgriddb_client/servers.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kelpo {
namespace {

using testing::ScopedEnv;

TEST(ArtworkServers, OnlyLoopbackBasesReplaceTheDefaults) {
  const std::pair<std::string, bool> cases[] = {
      {"http://127.0.0.1:8080", true},     {"http://localhost:1", true},
      {"http://127.0.0.1:65535/", true},   {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:0", false},       {"http://127.0.0.1", false},
      {"https://127.0.0.1:80", false},     {"http://127.0.0.1:80/api", false},
      {"http://127.0.0.1:80@evil.test", false}, {"http://127.0.0.1.evil.test:80", false},
      {"http://localhost:8x", false},      {"", false},
  };
  for (const auto& [url, accepted] : cases) EXPECT_EQ(is_loopback_base(url), accepted) << url;

  {
    ScopedEnv api("KELPO_STEAMGRIDDB_URL", "http://127.0.0.1:4000/");
    ScopedEnv cdn("KELPO_STEAM_CDN_URL", "http://localhost:4001");
    const ArtworkServers servers = artwork_servers_from_environment();
    // The base's trailing slash is dropped before /api/v2 or /api/public/game/<id>/ is appended.
    EXPECT_EQ(servers.api_base(), "http://127.0.0.1:4000/api/v2");
    EXPECT_EQ(servers.public_game_url(77), "http://127.0.0.1:4000/api/public/game/77/");
    EXPECT_EQ(servers.steam_cdn, "http://localhost:4001");
  }
  {
    ScopedEnv api("KELPO_STEAMGRIDDB_URL", "https://evil.test:443");
    ScopedEnv cdn("KELPO_STEAM_CDN_URL", std::nullopt);
    ::testing::internal::CaptureStderr();
    const ArtworkServers servers = artwork_servers_from_environment();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // With the override refused and no CDN value, both fall back to the public defaults.
    EXPECT_EQ(servers.api_base(), "https://www.steamgriddb.com/api/v2");
    EXPECT_EQ(servers.steam_cdn, "https://cdn.cloudflare.steamstatic.com");
    EXPECT_EQ(err,
              "Ignoring KELPO_STEAMGRIDDB_URL \"https://evil.test:443\": only "
              "http://127.0.0.1:<port> or http://localhost:<port> is accepted\n");
  }
}

}  // namespace
}  // namespace kelpo
