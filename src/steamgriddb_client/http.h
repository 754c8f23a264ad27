// One HTTP GET over libcurl: the only way the artwork code talks to a server.
//
// Each call makes its own easy handle, so calls never share a connection and
// may run on any number of threads at once, unless the calling thread holds
// an HttpConnectionReuse: then its calls run one after another on one handle
// and keep their connections open for the next call. The first call sets up libcurl's
// global state, once for the process: it loads TLS and reads its
// configuration, a cost that start-up no longer pays in the many runs that
// fetch no artwork (main still cleans it up at exit). Only http and https are
// spoken, also after a redirect; redirects are followed; a connect time-out
// and a stall time-out keep a silent server from hanging an import, and an
// overall deadline keeps a server that trickles bytes from doing so. Every
// body has a size limit by the kind of reply: one past it, or past the
// deadline, fails and its bytes are dropped, so a caller never writes any of
// it. The status of the reply is returned but not judged: callers decide
// what a status means.
//
// A bearer token is checked before it becomes a header: one holding a control
// character is refused with a "builder error" and nothing is sent. libcurl
// drops the Authorization header when a redirect leads to another host, port
// or scheme, so the token reaches no server but the one first asked. The
// token never appears in an error text or a debug form.
//
// A caller that may stop wanting the reply (the window's picture loads)
// passes a CancelSignal: flipping it ends the transfer within a tenth of a
// second, whatever the server does, and the connection is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelpo {

namespace os {
class CancelSignal;
}

// What a request fetches, which decides how large its body may be.
enum class HttpReplyKind {
  Api,    // a JSON reply of SteamGridDB's or Steam's API
  Image,  // a picture: artwork or a thumbnail
};

// Time and size limits of a request; the defaults suit the real servers,
// tests use small ones against a loopback server.
struct HttpLimits {
  // Giving up on a server that does not accept the connection.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // Giving up once no byte has arrived for this long (whole seconds, at least 1).
  std::chrono::seconds stall_timeout{std::chrono::seconds(60)};
  // Giving up on a request that has not completed in this time, however
  // steadily its bytes come.
  std::chrono::milliseconds deadline{std::chrono::minutes(5)};
  // The largest body of an API reply: the largest listing is well below 1 MB.
  std::size_t max_api_reply_bytes = std::size_t{8} << 20;
  // The largest body of a picture: SteamGridDB's largest artwork (animated
  // heroes) stays below a few tens of MB.
  std::size_t max_image_bytes = std::size_t{64} << 20;
  long max_redirects = 10;

  std::size_t max_body_bytes(HttpReplyKind kind) const {
    return kind == HttpReplyKind::Api ? max_api_reply_bytes : max_image_bytes;
  }
};

enum class HttpErrorKind {
  Builder,   // the request cannot be made (bad header value, refused scheme)
  Request,   // sending failed or no reply head arrived
  Redirect,  // a redirect could not be followed
  Body,      // reading the body failed or it was cut short
  Decode,    // the body is not what the caller expected
};

// A failure of the HTTP client, with the request's address where known and
// the underlying cause.
struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Request;
  std::optional<std::string> url;
  std::optional<std::string> cause;

  // "{kind text}[ for url ({url})][: {cause}]", e.g.
  // "error sending request for url (http://x/): Couldn't connect to server".
  std::string text() const;
  // HttpError { kind: Request, url: Some("http://x/"), source: Some("...") }
  std::string debug() const;
};

// The kind's text: "builder error", "error sending request", ...
std::string_view http_error_kind_text(HttpErrorKind kind);

struct HttpReply {
  long status = 0;
  std::string body;
};

// Sends one GET for `url` and reads the whole body, at most
// `limits.max_body_bytes(kind)` bytes. With `bearer_token`, the header
// "Authorization: Bearer {token}" is the only header of our own. A body past
// the limit fails with a Body error whose cause is "the reply is larger than
// {} MB"; a request past the deadline with "no complete reply within {} s".
// Once `cancel` (may be null) is flipped, before or during the transfer, it
// fails with a Request error whose cause is kHttpRequestEndedCause, within
// about kHttpCancelCheck of the flip; nothing of the body is kept.
std::expected<HttpReply, HttpError> http_get(const std::string& url,
                                             std::optional<std::string_view> bearer_token,
                                             const HttpLimits& limits, HttpReplyKind kind,
                                             const os::CancelSignal* cancel = nullptr);

inline constexpr std::string_view kHttpRequestEndedCause = "the request was ended";
// How often a transfer that can be cancelled looks at its signal while it
// waits for the server.
inline constexpr std::chrono::milliseconds kHttpCancelCheck{50};

// While it lives, the http_get calls of the thread that made it go through
// one libcurl handle, whose connection cache keeps each server's connection
// open for the next request (a thousand images from one server then cost a
// handful of connections, not a thousand). Every call still sets all its own
// options afresh: nothing of one request, the bearer token included, carries
// over to the next. Make it on the thread that sends the requests and destroy
// it there; at most one per thread at a time.
class HttpConnectionReuse {
 public:
  HttpConnectionReuse();
  ~HttpConnectionReuse();
  HttpConnectionReuse(const HttpConnectionReuse&) = delete;
  HttpConnectionReuse& operator=(const HttpConnectionReuse&) = delete;

 private:
  void* easy_;  // CURL*, kept out of this header
};

// True when `value` can stand in a header line: no control character
// (below 0x20, or 0x7F).
bool is_valid_header_value(std::string_view value);

}  // namespace kelpo
