// A request that its caller stops wanting: flipping its CancelSignal ends
// the transfer, whatever the server does, and closes the connection; a
// signal never flipped changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "loopback_server.h"
#include "os/cancel_signal.h"
#include "steamgriddb_client/http.h"

namespace kelpo {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Long limits, so that a reply ended early was ended by its signal: a
// missing check fails the test on the deadline's cause rather than passing.
HttpLimits patient_limits() {
  HttpLimits limits;
  limits.connect_timeout = 10s;
  limits.stall_timeout = 60s;
  limits.deadline = 60s;
  limits.max_image_bytes = 1024 * 1024;
  return limits;
}

// A picture that never finishes: ten bytes every 20 ms until the client hangs
// up (a write fails) or the test lets go. Tells the test when the body has
// begun and when the client has gone.
class TrickleServer {
 public:
  TrickleServer() {
    server_.server().Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
        if (let_go()) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(20ms);
        if (!sink.write("0123456789", 10)) {
          note([this] { client_gone_ = true; });
          return false;
        }
        note([this] { ++chunks_; });
        return true;
      });
    });
  }
  ~TrickleServer() { note([this] { let_go_ = true; }); }

  std::string address() const { return server_.base() + "/trickle"; }
  std::size_t requests() const { return server_.requests().size(); }
  // True once `chunks` chunks went out (false after 30 s: a hang guard).
  bool wait_for_chunks(int chunks) { return wait([&] { return chunks_ >= chunks; }); }
  bool wait_until_client_gone() { return wait([&] { return client_gone_; }); }

 private:
  template <typename Change>
  void note(Change change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  template <typename Done>
  bool wait(Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, done);
  }
  bool let_go() {
    std::lock_guard lock(mutex_);
    return let_go_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int chunks_ = 0;
  bool client_gone_ = false;
  bool let_go_ = false;
  LoopbackServer server_;  // last: stopped before the state its handlers use
};

TEST(HttpCancel, AFlipEndsARequestThatNeverFinishesAndClosesItsConnection) {
  struct Case {
    const char* name;
    bool reuse_connections;
  };
  const Case cases[] = {{"own handle", false}, {"thread's kept handle", true}};
  for (const Case& c : cases) {
    TrickleServer server;
    os::CancelSignal cancel;
    auto fetch = std::async(std::launch::async, [&] {
      std::optional<HttpConnectionReuse> reuse;
      if (c.reuse_connections) reuse.emplace();
      return http_get(server.address(), std::nullopt, patient_limits(), HttpReplyKind::Image, &cancel);
    });
    ASSERT_TRUE(server.wait_for_chunks(3)) << c.name;
    cancel.cancel();
    const auto reply = fetch.get();
    ASSERT_FALSE(reply) << c.name << ": " << reply->body.size() << " bytes";
    EXPECT_EQ(reply.error().kind, HttpErrorKind::Request) << c.name;
    EXPECT_EQ(reply.error().cause, std::string(kHttpRequestEndedCause)) << c.name << ": " << reply.error().text();
    EXPECT_TRUE(server.wait_until_client_gone()) << c.name;
  }
}

TEST(HttpCancel, ARequestFlippedBeforeItStartsSendsNothing) {
  TrickleServer server;
  os::CancelSignal cancel;
  cancel.cancel();
  const auto reply = http_get(server.address(), std::nullopt, patient_limits(), HttpReplyKind::Image, &cancel);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().cause, std::string(kHttpRequestEndedCause));
  EXPECT_EQ(server.requests(), 0u);
}

// The transfer runs on its own loop when it can be cancelled: the limits and
// whole replies hold on it as they do without a signal.
TEST(HttpCancel, ASignalNeverFlippedChangesNothing) {
  LoopbackServer server;
  server.server().Get("/picture", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(512 * 1024, 'p'), "image/png");
  });
  server.server().Get("/large", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(2 * 1024 * 1024, 'x'), "image/png");
  });
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/plain");
  });
  for (const bool with_signal : {false, true}) {
    os::CancelSignal cancel;
    const os::CancelSignal* given = with_signal ? &cancel : nullptr;
    const auto picture = http_get(server.base() + "/picture", std::nullopt, patient_limits(), HttpReplyKind::Image, given);
    ASSERT_TRUE(picture) << with_signal << ": " << picture.error().text();
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, std::string(512 * 1024, 'p'));
    const auto missing = http_get(server.base() + "/missing", std::nullopt, patient_limits(), HttpReplyKind::Image, given);
    ASSERT_TRUE(missing) << with_signal;
    EXPECT_EQ(missing->status, 404);
    const auto large = http_get(server.base() + "/large", std::nullopt, patient_limits(), HttpReplyKind::Image, given);
    ASSERT_FALSE(large) << with_signal;
    EXPECT_EQ(large.error().text(), "request or response body error for url (" + server.base() +
                                        "/large): the reply is larger than 1 MB")
        << with_signal;
    const auto refused = http_get("http://127.0.0.1:1/none", std::nullopt, patient_limits(), HttpReplyKind::Image, given);
    ASSERT_FALSE(refused) << with_signal;
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Request) << with_signal;
  }
}

}  // namespace
}  // namespace kelpo
