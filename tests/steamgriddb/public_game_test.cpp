/*
 * Exercises decode_public_game_response and steam_entry. A reply either decodes whole or fails
 * with a text error, and steam_entry then walks from the data through its platforms to the Steam
 * entry, giving null where a level is absent. The first test covers replies that decode, and the
 * second pins the exact error text for replies malformed at each level.
 */
#include "steamgriddb/public_game.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

// Folds a decode result into one string so each malformed case compares with its expected error in
// a single equality.
std::string decode_text(std::string_view body) {
  auto decoded = decode_public_game_response(body);
  return decoded ? "decoded" : decoded.error().text();
}

TEST(PublicGameRecord, FollowsTheRoadToTheSteamEntry) {
  auto full = decode_public_game_response(
      R"({"success":true,"data":{"id":5,"name":"Quest","platforms":{"gog":{"id":"1"},)"
      R"("steam":{"id":"620","name":"x","metadata":{"store_asset_mtime":42,"clienticon":"abc",)"
      R"("nested":{"a":[1,2]}}}},"tags":[]}})");
  // Unknown fields such as the gog platform, name, tags and the nested metadata object do not stop
  // the decode.
  ASSERT_TRUE(full) << full.error().text();
  const PublicGameResponseSteam* steam = steam_entry(*full);
  ASSERT_NE(steam, nullptr);
  EXPECT_EQ(steam->id, "620");
  EXPECT_EQ(steam->metadata, (PublicGameResponseMetadata{42u, "abc"}));

  struct Case {
    std::string body;
    bool has_steam;
    std::optional<PublicGameResponseMetadata> metadata;
  };
  const Case cases[] = {
      {R"({"success":true})", false, std::nullopt},
      {R"({"success":false,"data":null})", false, std::nullopt},
      {R"({"success":true,"data":{"platforms":{"gog":{}}}})", false, std::nullopt},
      {R"({"success":true,"data":{"platforms":{"steam":{"id":"400"}}}})", true, std::nullopt},
      {R"({"success":true,"data":{"platforms":{"steam":{"id":"400","metadata":{"clienticon":"h"}}}}})",
       true, PublicGameResponseMetadata{std::nullopt, "h"}},
      {R"({"success":true,"data":{"platforms":{"steam":{"id":"400","metadata":{"store_asset_mtime":9}}}}})",
       true, PublicGameResponseMetadata{9u, std::nullopt}},
      {R"([true,[[["400",[null,"h"]]]]])", true, PublicGameResponseMetadata{std::nullopt, "h"}},
  };
  // Every body here decodes. Absent data, platforms, Steam entry or metadata only make steam_entry
  // return null or leave metadata empty. The array body shows the same fields may also arrive in
  // positional form.
  for (const Case& c : cases) {
    auto decoded = decode_public_game_response(c.body);
    ASSERT_TRUE(decoded) << c.body << ": " << decoded.error().text();
    const PublicGameResponseSteam* entry = steam_entry(*decoded);
    EXPECT_EQ(entry != nullptr, c.has_steam) << c.body;
    if (entry) {
      EXPECT_EQ(entry->metadata, c.metadata) << c.body;
    }
  }
}

// Each error names the first problem and the line and column where parsing stopped. A wrong type,
// a negative time stamp or a repeated field fails the whole reply, not just its level.
TEST(PublicGameRecord, MalformedLevelsFailTheWholeReply) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"data":{}})", "missing field `success` at line 1 column 11"},
      {R"({"success":true,"data":{"platforms":{"steam":{"id":400}}}})",
       "invalid type: integer `400`, expected a string at line 1 column 54"},
      {R"({"success":true,"data":{"platforms":{"steam":{"metadata":{}}}}})",
       "missing field `id` at line 1 column 60"},
      {R"({"success":true,"data":{"platforms":{"steam":{"id":"1","metadata":{"store_asset_mtime":"42"}}}}})",
       "invalid type: string \"42\", expected u64 at line 1 column 91"},
      {R"({"success":true,"data":{"platforms":{"steam":{"id":"1","metadata":{"store_asset_mtime":-4}}}}})",
       "invalid value: integer `-4`, expected u64 at line 1 column 89"},
      {R"({"success":true,"data":5})", "invalid type: integer `5`, expected struct PublicGameResponseData at line 1 column 24"},
      {R"({"success":true,"data":{"platforms":[]}})",
       "invalid length 0, expected struct PublicGameResponsePlatforms with 1 element at line 1 column 38"},
      {R"({"success":true,"success":true})", "duplicate field `success` at line 1 column 25"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(decode_text(body), expected) << body;
}

}  // namespace
}  // namespace kelpo
