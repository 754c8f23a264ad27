/*
 * Drives the SteamGridDB client against a loopback HTTP server and checks both what the client
 * sends and how replies become results or errors. Each client test registers a GET handler on a
 * LoopbackServer and builds a client whose API base points at that server through servers_for. It
 * then calls search, get_images_for_game_id or get_images_for_game_ids and inspects either the
 * returned values or the requests the server recorded. The last two tests check http_get's scheme
 * rule and the text and debug renderings of SteamGridDbError.
 */
#include "steamgriddb_client/client.h"

#include <gtest/gtest.h>

#include <string>

#include "loopback_server.h"

// g++ 12 takes the optional members of the constant tables below for
// uninitialised once they are inlined (a known false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kelpo {
namespace {

using testing::LoopbackServer;

// Distinctive enough that a plain substring search can show it appears in no error text or debug
// form, as the stall test does.
constexpr std::string_view kKey = "s3cret-key-123";

std::string image_json(int id) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"score":0,"style":"alternate","width":1,"height":1,"nsfw":false,"humor":false,)"
         R"("mime":"image/png","language":"en","url":"http://img/)" +
         std::to_string(id) +
         R"(.png","thumb":"t","lock":false,"epilepsy":false,"upvotes":0,"downvotes":0,)"
         R"("author":{"name":"a","steam64":"1"}})";
}

// Only the SteamGridDB base is pointed at the loopback server; the one-second stall timeout is
// what ends the held-handler test below.
ArtworkServers servers_for(const LoopbackServer& server) {
  ArtworkServers servers;
  servers.steamgriddb = server.base();
  servers.limits.connect_timeout = std::chrono::seconds(5);
  servers.limits.stall_timeout = std::chrono::seconds(1);
  return servers;
}

// Answers every GET with `body` under `status`.
void answer_all(LoopbackServer& server, int status, std::string body) {
  // The ".*" pattern matches any path, so every API route the client builds lands here; body is
  // captured by value so the handler keeps its own copy.
  server.server().Get(".*", [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "application/json");
  });
}

// Each call makes exactly one request, in order, so requests[i] lines up with the i-th call; the
// repeated id 12 is sent as given, not deduplicated.
TEST(SteamGridDbClient, SendsExactTargetsWithTheBearerKeyAlone) {
  LoopbackServer server;
  answer_all(server, 200, R"({"success":true,"data":[]})");
  const auto client = SteamGridDbClient::new_client_from_key_ref(kKey, servers_for(server));

  // Spaces and the colon are percent-encoded inside the single path segment, giving %20 and %3A in
  // the expected target.
  ASSERT_TRUE(client.search("Space Game: Episode 2"));
  // Filters become query parameters in the order types, then nsfw, with lower-case values.
  const ImageQuery heroes{ImageQuery::Heroes{HeroFilters{.types = std::vector{AnimationFilter::Animated},
                                                         .nsfw = FlagFilter::False}}};
  ASSERT_TRUE(client.get_images_for_game_id(1234, heroes));
  const std::uint64_t ids[] = {12, 34, 12};
  ASSERT_TRUE(client.get_images_for_game_ids(ids, {ImageQuery::Icons{}}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/api/v2/search/autocomplete/Space%20Game%3A%20Episode%202");
  EXPECT_EQ(requests[1].target, "/api/v2/heroes/game/1234?types=animated&nsfw=false");
  EXPECT_EQ(requests[2].target, "/api/v2/icons/game/12,34,12");
  for (const auto& request : requests) {
    // A count of exactly 1 also shows the header is not duplicated, before its value is compared.
    EXPECT_EQ(request.headers.count("Authorization"), 1u);
    auto auth = request.headers.find("Authorization");
    ASSERT_NE(auth, request.headers.end());
    EXPECT_EQ(auth->second, "Bearer s3cret-key-123");
    // Nothing of ours beyond the key: no user agent, no content type.
    EXPECT_EQ(request.headers.count("User-Agent"), 0u);
    EXPECT_EQ(request.headers.count("Content-Type"), 0u);
  }
}

// The outer envelope succeeds and its data holds one inner envelope per asked id, in id order;
// each inner envelope becomes its own success or error.
TEST(SteamGridDbClient, SeveralGamesGiveOneResultPerInnerEnvelope) {
  LoopbackServer server;
  answer_all(server, 200,
             R"({"success":true,"data":[)"
             R"({"success":false,"status":404,"errors":["Game not found"]},)"
             R"({"success":true},)"
             R"({"success":true,"data":[]},)"
             R"({"success":true,"data":[)" + image_json(1) + "," + image_json(2) + "," +
                 image_json(3) + "]}]}");
  const auto client = SteamGridDbClient::new_client(std::string(kKey), servers_for(server));
  const std::uint64_t ids[] = {1, 2, 3, 4};
  auto results = client.get_images_for_game_ids(ids, {ImageQuery::Grids{}});
  ASSERT_TRUE(results) << results.error().text();
  ASSERT_EQ(results->size(), 4u);
  // An inner failure keeps both its status and its errors.
  EXPECT_EQ((*results)[0].error(),
            (SteamGridDbError{404u, std::vector<std::string>{"Game not found"}}));
  // An inner success with no data at all gives a default SteamGridDbError, with neither status nor
  // errors.
  EXPECT_EQ((*results)[1].error(), SteamGridDbError{});
  // An empty inner listing is an error whose wording names the asked kind, "grids", unlike the
  // one-game call, where empty data is an empty list.
  EXPECT_EQ((*results)[2].error().text(),
            R"(API reported status: None with errors: Some(["Succes reported but no grids found"]))");
  // With three images in its listing, the fourth id's result holds the first of them, id 1.
  ASSERT_TRUE((*results)[3]);
  EXPECT_EQ((*results)[3]->id, 1u);
}

// Each body is served under 200, 401, 404 and 500 in turn and must give the same outcome every
// time, so the HTTP status never overrides what the JSON envelope says.
TEST(SteamGridDbClient, TheEnvelopeDecidesWhateverTheStatus) {
  struct Case {
    std::string body;
    int op;  // 0 search, 1 one game, 2 several games
    std::string expected;
  };
  // The same message serves search and the one-game call when success is true but data is missing.
  const std::string no_images =
      R"(API reported status: None with errors: Some(["Succes reported but no images found"]))";
  const Case cases[] = {
      {R"({"success":false,"status":404,"errors":["Game not found","Try \"again\""]})", 1,
       R"(API reported status: Some(404) with errors: Some(["Game not found", "Try \"again\""]))"},
      {R"({"success":false,"status":404,"errors":["Game not found"]})", 0,
       R"(API reported status: Some(404) with errors: Some(["Game not found"]))"},
      // For several games the outer status is not carried over.
      {R"({"success":false,"status":404,"errors":["Game not found"]})", 2,
       R"(API reported status: None with errors: Some(["Game not found"]))"},
      {"{}", 0, "API reported status: None with errors: None"},
      {"{}", 2, "API reported status: None with errors: None"},
      {R"({"success":true})", 0, no_images},
      {R"({"success":true})", 1, no_images},
      {R"({"success":true,"status":200,"errors":["x"]})", 2,
       R"(API reported status: None with errors: Some(["x"]))"},
      {"", 1, "error decoding response body: EOF while parsing a value at line 1 column 0"},
      {"<html><body>502</body></html>", 0,
       "error decoding response body: expected value at line 1 column 1"},
      {R"({"success":true,"data":[{"success":true,"data":5}]})", 2,
       "error decoding response body: invalid type: integer `5`, expected a sequence at line 1 "
       "column 48"},
      // Asked for two games, a listing of three is refused before any is decoded.
      {R"({"success":true,"data":[{},{},{}]})", 2,
       "error decoding response body: invalid length 3, expected at most 2 elements at line 1 "
       "column 33"},
  };
  LoopbackServer server;
  std::mutex mutex;
  int status = 200;
  std::string body;
  // The handler reads status and body under the mutex because the server answers on its own thread
  // while the loop below rewrites both between requests.
  server.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex);
    response.status = status;
    response.set_content(body, "application/json");
  });
  const auto client = SteamGridDbClient::new_client(std::string(kKey), servers_for(server));
  for (const Case& c : cases) {
    for (int code : {200, 401, 404, 500}) {
      {
        std::lock_guard lock(mutex);
        status = code;
        body = c.body;
      }
      // Two ids, so a per-game listing of three inner envelopes is refused by its length.
      const std::uint64_t ids[] = {7, 8};
      std::string text;
      if (c.op == 0) {
        auto result = client.search("x");
        text = result ? "ok" : result.error().text();
      } else if (c.op == 1) {
        auto result = client.get_images_for_game_id(7, {ImageQuery::Grids{}});
        text = result ? "ok" : result.error().text();
      } else {
        auto result = client.get_images_for_game_ids(ids, {ImageQuery::Grids{}});
        text = result ? "ok" : result.error().text();
      }
      // The body and status are streamed into the failure message so the failing combination can
      // be told apart.
      EXPECT_EQ(text, c.expected) << c.body << " under " << code;
    }
  }
}

// Contrast with several games' inner envelopes: here an empty data array is an empty list, not an
// error.
TEST(SteamGridDbClient, EmptyDataIsAnEmptyListNotAnError) {
  LoopbackServer server;
  answer_all(server, 200, R"({"success":true,"data":[]})");
  const auto client = SteamGridDbClient::new_client(std::string(kKey), servers_for(server));
  auto hits = client.search("nothing");
  ASSERT_TRUE(hits);
  EXPECT_TRUE(hits->empty());
  auto images = client.get_images_for_game_id(1, {ImageQuery::Logos{}});
  ASSERT_TRUE(images);
  EXPECT_TRUE(images->empty());
}

// Keys holding CR LF, NUL, tab or DEL must fail as builder errors before any connection is opened,
// and neither error form may echo the key.
TEST(SteamGridDbClient, KeyWithControlCharacterIsRefusedBeforeSending) {
  LoopbackServer server;
  answer_all(server, 200, R"({"success":true,"data":[]})");
  // The length argument keeps the embedded NUL, at which a plain literal would end.
  const std::string keys[] = {"abc\r\nX-Evil: 1", std::string("abc\0def", 7), "abc\tkey", "abc\x7f"};
  for (const std::string& key : keys) {
    const auto client = SteamGridDbClient::new_client(key, servers_for(server));
    const std::uint64_t ids[] = {1, 2};
    const ClientError errors[] = {client.search("x").error(),
                                  client.get_images_for_game_id(1, {ImageQuery::Grids{}}).error(),
                                  client.get_images_for_game_ids(ids, {ImageQuery::Grids{}}).error()};
    for (const ClientError& error : errors) {
      EXPECT_TRUE(error.text().starts_with("builder error")) << error.text();
      // Every key starts with "abc", so its absence shows that no part of the key leaks into
      // either message.
      EXPECT_EQ(error.text().find("abc"), std::string::npos);
      EXPECT_EQ(error.debug().find("abc"), std::string::npos);
    }
  }
  // Four keys times three calls make twelve refused calls, and none of them reached the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(SteamGridDbClient, StalledOrAbsentServerGivesAnErrorNotAHang) {
  LoopbackServer server;
  server.server().Get(".*", [&server](const httplib::Request&, httplib::Response& response) {
    server.hold();  // answers nothing until the test ends
    response.set_content("{}", "application/json");
  });
  const auto client = SteamGridDbClient::new_client(std::string(kKey), servers_for(server));
  auto stalled = client.search("x");
  ASSERT_FALSE(stalled);
  // The error names the full URL, base plus path, but never the key.
  EXPECT_TRUE(stalled.error().text().starts_with("error sending request for url (" + server.base() +
                                                 "/api/v2/search/autocomplete/x): "))
      << stalled.error().text();
  EXPECT_EQ(stalled.error().text().find(kKey), std::string::npos);
  EXPECT_EQ(stalled.error().debug().find(kKey), std::string::npos);
  // Lets the held handler return so the server can shut down at the end of the test.
  server.release();

  std::string closed_base;
  {
    LoopbackServer gone;
    closed_base = gone.base();
  }
  // Only the base is set; the limits stay at their defaults.
  ArtworkServers nowhere;
  nowhere.steamgriddb = closed_base;
  auto refused = SteamGridDbClient::new_client(std::string(kKey), nowhere).search("x");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("error sending request for url (")) << refused.error().text();
}

// Both servers listen on loopback and differ only by port, which is enough for the redirect to
// count as leaving the API host.
TEST(SteamGridDbClient, KeyIsNotForwardedWhenARedirectLeavesTheApiHost) {
  LoopbackServer elsewhere;
  answer_all(elsewhere, 200, R"({"success":true,"data":[]})");
  LoopbackServer api;
  const std::string target = elsewhere.base() + "/moved";
  api.server().Get(".*", [target](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(target);
  });
  const auto client = SteamGridDbClient::new_client(std::string(kKey), servers_for(api));
  auto hits = client.search("x");
  // Following the redirect succeeds because the second server answers with an empty listing.
  ASSERT_TRUE(hits) << hits.error().text();
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(elsewhere.requests()[0].target, "/moved");
  EXPECT_EQ(elsewhere.requests()[0].headers.count("Authorization"), 0u);
}

// A non-HTTP scheme is refused when given directly, as a builder error, and when reached through a
// redirect, as a redirect error naming the URL first asked for.
TEST(HttpGet, OnlyHttpAndHttpsAreSpoken) {
  auto file = http_get("file:///etc/hostname", std::nullopt, HttpLimits{}, HttpReplyKind::Image);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().text(), "builder error for url (file:///etc/hostname): URL scheme is not allowed");

  LoopbackServer server;
  server.server().Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("file:///etc/hostname");
  });
  auto redirected = http_get(server.base() + "/img.png", std::nullopt, HttpLimits{}, HttpReplyKind::Image);
  ASSERT_FALSE(redirected);
  EXPECT_TRUE(redirected.error().text().starts_with("error following redirect for url (" +
                                                    server.base() + "/img.png)"))
      << redirected.error().text();
}

// Strings inside errors are quoted with backslash and newline escaped, so the newline in
// "line\nbreak" is printed as backslash n.
TEST(SteamGridDbError, TextAndDebugForms) {
  struct Case {
    SteamGridDbError error;
    std::string text, debug;
  };
  const Case cases[] = {
      {{}, "API reported status: None with errors: None",
       "SteamGridDbError { status: None, errors: None }"},
      {{500u, std::vector<std::string>{}}, "API reported status: Some(500) with errors: Some([])",
       "SteamGridDbError { status: Some(500), errors: Some([]) }"},
      {{std::nullopt, std::vector<std::string>{"a\\b", "line\nbreak"}},
       R"(API reported status: None with errors: Some(["a\\b", "line\nbreak"]))",
       R"(SteamGridDbError { status: None, errors: Some(["a\\b", "line\nbreak"]) })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace kelpo
