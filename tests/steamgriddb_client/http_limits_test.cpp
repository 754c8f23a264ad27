// The size and time limits of every request, against loopback servers that
// misbehave on purpose: an endless body, a body larger than announced
// limits, and one that trickles in forever.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "loopback_server.h"
#include "steamgriddb_client/http.h"

namespace kelpo {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

HttpLimits small_limits() {
  HttpLimits limits;
  limits.connect_timeout = 5s;
  // The trickle sends every half second: a stall check over a shorter
  // window could fire first on a busy machine.
  limits.stall_timeout = 2s;
  limits.deadline = 3s;
  limits.max_api_reply_bytes = 64 * 1024;
  limits.max_image_bytes = 1024 * 1024;
  return limits;
}

// Serves, in chunks of `chunk` bytes every `pause`, until `total` bytes are
// out or the client hangs up. A server that ends on its own keeps a test
// from hanging when a limit is missing: it then fails on its assertions.
void serve_chunks(LoopbackServer& server, const std::string& path, std::size_t chunk,
                  std::chrono::milliseconds pause, std::size_t total) {
  server.server().Get(path, [chunk, pause, total](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/png", [chunk, pause, total](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= total) {
        sink.done();
        return true;
      }
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      const std::string bytes(chunk, 'x');
      return sink.write(bytes.data(), bytes.size());
    });
  });
}

TEST(HttpLimits, RepliesPastTheSizeOrTimeLimitFailAndKeepNothing) {
  LoopbackServer server;
  serve_chunks(server, "/endless", 64 * 1024, 0ms, std::size_t{256} << 20);
  serve_chunks(server, "/trickle", 10, 500ms, 150);
  server.server().Get("/announced", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(2 * 1024 * 1024, 'x'), "image/png");
  });
  server.server().Get("/listing", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(100 * 1024, ' '), "application/json");
  });
  struct Case {
    const char* path;
    HttpReplyKind kind;
    const char* cause;
  };
  const Case cases[] = {
      {"/endless", HttpReplyKind::Image, "the reply is larger than 1 MB"},
      {"/announced", HttpReplyKind::Image, "the reply is larger than 1 MB"},
      {"/listing", HttpReplyKind::Api, "the reply is larger than 65536 bytes"},
      {"/trickle", HttpReplyKind::Image, "no complete reply within 3 s"},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto reply = http_get(server.base() + c.path, std::nullopt, small_limits(), c.kind);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(reply) << c.path << " gave " << reply->body.size() << " bytes";
    EXPECT_EQ(reply.error().kind, HttpErrorKind::Body) << c.path;
    EXPECT_EQ(reply.error().text(),
              "request or response body error for url (" + server.base() + c.path + "): " + c.cause);
    // Well within the trickle's own 7.5 s, which a request without a
    // deadline would wait out.
    EXPECT_LT(took, 6s) << c.path;
  }
}

TEST(HttpLimits, RepliesWithinTheLimitsArriveWhole) {
  LoopbackServer server;
  serve_chunks(server, "/picture", 64 * 1024, 0ms, 1024 * 1024);
  server.server().Get("/listing", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(100 * 1024, ' '), "application/json");
  });
  auto picture = http_get(server.base() + "/picture", std::nullopt, small_limits(), HttpReplyKind::Image);
  ASSERT_TRUE(picture) << picture.error().text();
  EXPECT_EQ(picture->body.size(), 1024u * 1024);
  // The API's limit is not the pictures'.
  auto listing = http_get(server.base() + "/listing", std::nullopt, small_limits(), HttpReplyKind::Image);
  ASSERT_TRUE(listing) << listing.error().text();
  EXPECT_EQ(listing->body.size(), 100u * 1024);
}

}  // namespace
}  // namespace kelpo
