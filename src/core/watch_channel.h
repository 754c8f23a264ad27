// A single-value watch channel: background tasks report their latest state
// through it and the window reads that state once per frame.
//
// The channel holds exactly one value, the latest one sent. A send replaces it
// (values are not queued); a read copies the current value and never waits for
// a change. A send when no receiver is alive fails and hands the value back,
// so a task whose channel was replaced by a fresh one learns that nobody
// listens any more. When the sender is dropped the last value stays readable.
//
// make_watch_channel hands out one sender (move-only) and one receiver
// (copyable; each copy counts as a receiver). Senders and receivers may live
// on different threads; each single object is used by one thread at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

// g++ 12 reports moves of a std::variant holding a std::string as "may be
// used uninitialized" once they are inlined here (a known false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kelpo {

namespace detail {

template <typename T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  mutable std::shared_mutex mutex;
  // Woken after every send, for receivers that wait for a value.
  mutable std::condition_variable_any changed;
  T value;
  std::uint64_t version = 0;  // guarded by mutex; counts successful sends
  std::atomic<std::size_t> receivers{0};
};

}  // namespace detail

template <typename T>
class WatchReceiver;

template <typename T>
class WatchSender {
 public:
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&&) noexcept = default;
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;

  // Replaces the channel's value. Fails, giving `value` back untouched, when
  // no receiver is alive (or this sender was moved from); nothing is stored.
  std::expected<void, T> send(T value) {
    if (!state_ || state_->receivers.load(std::memory_order_acquire) == 0) {
      return std::unexpected<T>(std::move(value));
    }
    {
      std::unique_lock lock(state_->mutex);
      // Swap rather than assign so the old value is destroyed after the lock
      // is released: a reader never waits for a destructor.
      std::swap(state_->value, value);
      ++state_->version;
    }
    state_->changed.notify_all();
    return {};
  }

  // True when no receiver is alive: every send would fail.
  bool is_closed() const {
    return !state_ || state_->receivers.load(std::memory_order_acquire) == 0;
  }

 private:
  template <typename U>
  friend std::pair<WatchSender<U>, WatchReceiver<U>> make_watch_channel(U initial);
  explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::WatchState<T>> state_;
};

template <typename T>
class WatchReceiver {
 public:
  WatchReceiver(const WatchReceiver& other) : state_(other.state_) { attach(); }
  WatchReceiver& operator=(const WatchReceiver& other) {
    if (this != &other) {
      detach();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  WatchReceiver(WatchReceiver&& other) noexcept : state_(std::move(other.state_)) {}
  WatchReceiver& operator=(WatchReceiver&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~WatchReceiver() { detach(); }

  // A copy of the current value. Never waits for a send; a read does not
  // consume the value, so reading again gives the same value until the next
  // send. Must not be called on a moved-from receiver.
  T read() const {
    std::shared_lock lock(state_->mutex);
    return state_->value;
  }

  // Calls `inspect(const T&)` with the current value while holding the read
  // lock, for a reader that needs only part of a large value; a send waits
  // until `inspect` returns, so keep it short.
  template <typename F>
  decltype(auto) inspect(F&& inspect) const {
    std::shared_lock lock(state_->mutex);
    return std::forward<F>(inspect)(std::as_const(state_->value));
  }

  // Blocks until `ready(const T&)` holds for the current value or `deadline`
  // passes, whichever comes first; true when it holds. Wakes at each send,
  // so it returns as soon as a sent value is ready. `ready` runs under the
  // read lock, like `inspect`.
  template <typename Clock, typename Duration, typename F>
  bool wait_until(const std::chrono::time_point<Clock, Duration>& deadline, F&& ready) const {
    std::shared_lock lock(state_->mutex);
    return state_->changed.wait_until(lock, deadline, [&] { return ready(std::as_const(state_->value)); });
  }

  // How many sends have succeeded so far; lets a reader notice a change
  // without comparing values.
  std::uint64_t version() const {
    std::shared_lock lock(state_->mutex);
    return state_->version;
  }

 private:
  template <typename U>
  friend std::pair<WatchSender<U>, WatchReceiver<U>> make_watch_channel(U initial);
  explicit WatchReceiver(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {
    attach();
  }
  void attach() {
    if (state_) state_->receivers.fetch_add(1, std::memory_order_acq_rel);
  }
  void detach() {
    if (state_) state_->receivers.fetch_sub(1, std::memory_order_acq_rel);
    state_.reset();
  }

  std::shared_ptr<detail::WatchState<T>> state_;
};

// A new channel holding `initial`, with its one sender and one receiver.
template <typename T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch_channel(T initial) {
  auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
  return {WatchSender<T>(state), WatchReceiver<T>(state)};
}

}  // namespace kelpo

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
