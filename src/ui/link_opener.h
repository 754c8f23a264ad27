// LinkOpener: opens the addresses of clicked links in the browser without
// holding up a frame, and keeps why an address could not be opened.
//
// Each open runs the opener (os::open_in_browser, which waits for the
// system's verdict) on a thread of its own; when it ends, `wake` is called
// from that thread so the window draws the result (glfwPostEmptyEvent). The
// frame thread reads failures(); the destructor waits for openers still
// running, each bounded by the opener's own wait. Public calls: main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace kelpo::ui {

class LinkOpener {
 public:
  using Opener = std::function<std::expected<void, std::string>(std::string_view address)>;

  explicit LinkOpener(Opener opener, std::function<void()> wake = {});
  ~LinkOpener();
  LinkOpener(const LinkOpener&) = delete;
  LinkOpener& operator=(const LinkOpener&) = delete;

  // Starts opening `address`, unless an open of it is under way already.
  // A failure is printed on standard error and kept as
  // "Could not open {address} in the browser: {why}"; a success clears the
  // address's failure.
  void open(std::string address);

  // The kept failure of `address`, if its last open failed.
  std::optional<std::string> failure(std::string_view address) const;

  // Waits until no open is under way, or `deadline`; true when none is.
  bool wait_until_idle(std::chrono::steady_clock::time_point deadline);

 private:
  void run(std::string address);

  Opener opener_;
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::set<std::string, std::less<>> opening_;
  std::map<std::string, std::string, std::less<>> failures_;
  // One thread per address, the last open's (main thread only); last, so
  // they are joined before the state they use goes.
  std::map<std::string, std::jthread, std::less<>> threads_;
};

}  // namespace kelpo::ui
