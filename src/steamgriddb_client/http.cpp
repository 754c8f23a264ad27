#include "steamgriddb_client/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "core/text.h"
#include "os/cancel_signal.h"

namespace kelpo {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Where the body goes, and how much of it may come.
struct BodySink {
  std::string* body;
  std::size_t max_bytes;
  bool too_large = false;
};

// libcurl calls this from C: nothing may be thrown through it. Returning a
// short count makes the transfer fail with CURLE_WRITE_ERROR.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const std::size_t bytes = size * count;
  if (bytes > sink->max_bytes - sink->body->size()) {
    sink->too_large = true;
    return 0;
  }
  try {
    sink->body->append(data, bytes);
    return bytes;
  } catch (...) {
    return 0;
  }
}

std::string size_text(std::size_t bytes) {
  return bytes >= (std::size_t{1} << 20) ? fmt::format("{} MB", bytes >> 20) : fmt::format("{} bytes", bytes);
}

std::string_view kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Builder: return "Builder";
    case HttpErrorKind::Request: return "Request";
    case HttpErrorKind::Redirect: return "Redirect";
    case HttpErrorKind::Body: return "Body";
    case HttpErrorKind::Decode: return "Decode";
  }
  return "Request";
}

// The handle of the HttpConnectionReuse the thread holds, if any.
thread_local CURL* reused_easy = nullptr;

// The handle a request runs on: the thread's kept handle, wiped of the last
// request's options but not of its open connections, or a fresh one.
class RequestHandle {
 public:
  RequestHandle() : owned_(reused_easy ? nullptr : curl_easy_init()) {
    if (reused_easy) curl_easy_reset(reused_easy);
  }
  ~RequestHandle() {
    // Options point at this request's buffers and header list: drop them
    // before those go away.
    if (!owned_ && reused_easy) curl_easy_reset(reused_easy);
  }
  RequestHandle(const RequestHandle&) = delete;
  RequestHandle& operator=(const RequestHandle&) = delete;
  CURL* get() const { return owned_ ? owned_.get() : reused_easy; }

 private:
  std::unique_ptr<CURL, EasyDeleter> owned_;
};

void set_up_curl() {
  // call_once, so two first requests on two threads cannot both set it up;
  // libcurl itself allows this while other threads run (its global set-up is
  // thread-safe since 7.84).
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string optional_debug(const std::optional<std::string>& value) {
  return value ? fmt::format("Some({})", quote(*value)) : "None";
}

HttpError failure(HttpErrorKind kind, const std::string& url, std::string cause) {
  return HttpError{kind, url, std::move(cause)};
}

// Sorts a failed transfer into the kinds callers report.
HttpErrorKind classify(CURLcode code, CURL* easy) {
  long redirects = 0;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpErrorKind::Redirect;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return redirects > 0 ? HttpErrorKind::Redirect : HttpErrorKind::Builder;
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpErrorKind::Body;
    default:
      // Once a reply head has arrived, what fails is the body.
      return status != 0 ? HttpErrorKind::Body : HttpErrorKind::Request;
  }
}

// A time-out is the deadline's (not the stall's) when the transfer ran for
// the whole deadline.
// libcurl starts the clock of its deadline a little before the one its
// total time is read from, so a request it stopped at the deadline may show
// a total a few milliseconds short of it on a busy machine. The stall and
// connect timeouts, the other causes of the same code, end far from it.
bool past_deadline(CURL* easy, std::chrono::milliseconds deadline) {
  curl_off_t total_us = 0;
  curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total_us);
  const auto deadline_us = std::chrono::duration_cast<std::chrono::microseconds>(deadline).count();
  return total_us >= deadline_us - deadline_us / 20;
}

// Runs the transfer set up on `easy`. Without a signal libcurl runs it to its
// end; with one, the transfer runs on a multi handle of its own, so this
// thread wakes at least every kHttpCancelCheck to look at the signal (a
// progress callback would be called only about once a second while a
// server is silent). A flip ends the transfer there: removing the handle
// mid-transfer closes its connection. `ended` tells that apart from a
// failure.
CURLcode perform(CURL* easy, const os::CancelSignal* cancel, bool& ended) {
  if (!cancel) return curl_easy_perform(easy);
  if (cancel->cancelled()) {
    ended = true;
    return CURLE_ABORTED_BY_CALLBACK;
  }
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (cancel->cancelled()) {
      ended = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kHttpCancelCheck.count()), nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

}  // namespace

std::string_view http_error_kind_text(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Builder: return "builder error";
    case HttpErrorKind::Request: return "error sending request";
    case HttpErrorKind::Redirect: return "error following redirect";
    case HttpErrorKind::Body: return "request or response body error";
    case HttpErrorKind::Decode: return "error decoding response body";
  }
  return "error sending request";
}

std::string HttpError::text() const {
  std::string text(http_error_kind_text(kind));
  if (url) text += fmt::format(" for url ({})", *url);
  if (cause) text += fmt::format(": {}", *cause);
  return text;
}

std::string HttpError::debug() const {
  return fmt::format("HttpError {{ kind: {}, url: {}, source: {} }}", kind_name(kind),
                     optional_debug(url), optional_debug(cause));
}

HttpConnectionReuse::HttpConnectionReuse() : easy_(nullptr) {
  set_up_curl();
  if (reused_easy) return;  // the thread already keeps a handle
  easy_ = curl_easy_init();
  reused_easy = static_cast<CURL*>(easy_);
}

HttpConnectionReuse::~HttpConnectionReuse() {
  if (!easy_) return;
  reused_easy = nullptr;
  curl_easy_cleanup(static_cast<CURL*>(easy_));
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::expected<HttpReply, HttpError> http_get(const std::string& url,
                                             std::optional<std::string_view> bearer_token,
                                             const HttpLimits& limits, HttpReplyKind kind,
                                             const os::CancelSignal* cancel) {
  // Checked before anything else: the key must never reach a header line
  // that it could break, and nothing is sent with a bad one.
  if (bearer_token && !is_valid_header_value(*bearer_token)) {
    return std::unexpected(
        HttpError{HttpErrorKind::Builder, std::nullopt,
                  "the API key holds a line break or another control character"});
  }

  set_up_curl();
  const RequestHandle easy;
  if (!easy.get()) return std::unexpected(failure(HttpErrorKind::Builder, url, "no HTTP handle"));
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (bearer_token) {
    std::string line = "Authorization: Bearer ";
    line.append(*bearer_token);
    headers.reset(curl_slist_append(nullptr, line.c_str()));
    // The text held the key; wipe our copy (libcurl keeps its own).
    std::fill(line.begin(), line.end(), '\0');
    if (!headers) return std::unexpected(failure(HttpErrorKind::Builder, url, "out of memory"));
  }

  HttpReply reply;
  BodySink sink{&reply.body, limits.max_body_bytes(kind)};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.max_redirects);
  // Never resend credentials to a host that a redirect names.
  curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<std::int64_t>(1, limits.stall_timeout.count())));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, limits.deadline.count())));
  // A length announced past the limit fails before the body is read; one
  // that is not announced is counted as it comes.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.max_bytes));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  bool ended = false;
  const CURLcode code = perform(handle, cancel, ended);
  if (ended) {
    // What arrived is dropped with the reply; the caller no longer wants it.
    return std::unexpected(failure(HttpErrorKind::Request, url, std::string(kHttpRequestEndedCause)));
  }
  if (code != CURLE_OK) {
    std::string cause = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code);
    const HttpErrorKind error_kind = classify(code, handle);
    if (error_kind == HttpErrorKind::Builder && code == CURLE_UNSUPPORTED_PROTOCOL) {
      cause = "URL scheme is not allowed";
    }
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      cause = fmt::format("the reply is larger than {}", size_text(sink.max_bytes));
    } else if (code == CURLE_OPERATION_TIMEDOUT && past_deadline(handle, limits.deadline)) {
      cause = fmt::format("no complete reply within {} s",
                          std::chrono::duration<double>(limits.deadline).count());
    }
    return std::unexpected(failure(error_kind, url, std::move(cause)));
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace kelpo
