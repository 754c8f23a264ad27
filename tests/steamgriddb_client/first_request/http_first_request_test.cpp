// Its own program, without the loopback server's test environment: nothing
// here sets libcurl up, as in a Kelpo run whose first request comes from an
// artwork download on a worker thread while other threads run.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "steamgriddb_client/http.h"

namespace kelpo {
namespace {

TEST(HttpFirstRequest, RequestsOnSeveralThreadsSetLibcurlUpThemselves) {
  httplib::Server server;
  server.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("image of " + request.path, "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  // Started together, so the first requests race to set libcurl up.
  constexpr int kThreads = 8;
  std::vector<std::expected<HttpReply, HttpError>> replies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      replies[i] = http_get("http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(i),
                            std::nullopt, HttpLimits{}, HttpReplyKind::Image);
    });
  }
  for (std::thread& thread : threads) thread.join();
  server.stop();
  listener.join();

  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(replies[i]) << i << ": " << replies[i].error().text();
    EXPECT_EQ(replies[i]->status, 200);
    EXPECT_EQ(replies[i]->body, "image of /" + std::to_string(i));
  }
}

}  // namespace
}  // namespace kelpo
