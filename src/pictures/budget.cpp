#include "pictures/budget.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace kelpo {

PictureBudget::Lease::Lease(Lease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PictureBudget::Lease& PictureBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    if (budget_) budget_->give_back(bytes_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

PictureBudget::Lease::~Lease() {
  if (budget_) budget_->give_back(bytes_);
}

void PictureBudget::Lease::shrink_to(std::size_t keep) {
  if (!budget_ || keep >= bytes_) return;
  budget_->give_back(bytes_ - keep);
  bytes_ = keep;
}

PictureBudget::PictureBudget(std::size_t capacity, std::chrono::milliseconds longest_wait)
    : capacity_(capacity), longest_wait_(longest_wait) {}

std::expected<PictureBudget::Lease, std::string> PictureBudget::reserve(std::size_t bytes,
                                                                         const os::CancelSignal* cancel) {
  return reserve(bytes, cancel, nullptr);
}

std::expected<PictureBudget::Lease, std::string> PictureBudget::reserve(std::size_t bytes, const LoadWatch& watch) {
  return reserve(bytes, watch.signal(), &watch);
}

std::expected<PictureBudget::Lease, std::string> PictureBudget::reserve(std::size_t bytes,
                                                                         const os::CancelSignal* cancel,
                                                                         const LoadWatch* watch) {
  if (load_ended(cancel) || load_ended(watch)) return std::unexpected(std::string(kLoadEndedReason));
  if (bytes > capacity_) {
    return std::unexpected(fmt::format("the picture is too large: decoding it needs {} MB, more than the {} MB allowed",
                                       (bytes + (std::size_t{1} << 20) - 1) >> 20, capacity_ >> 20));
  }
  // The load's own clock is read outside the lock: a test's clock may look
  // at this budget.
  const LoadWatch::Clock::time_point wait_began = watch ? watch->now() : LoadWatch::Clock::time_point{};
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  const auto deadline = std::chrono::steady_clock::now() + longest_wait_;
  ++waiting_;
  // Served in turn: the head waits for room while those behind it wait for
  // the head, so a large reservation is never starved by smaller ones.
  const auto ready = [&] { return closed_ || (serving_ == ticket && capacity_ - in_use_ >= bytes); };
  bool granted = ready();
  const bool waited = !granted;
  bool ended = false;
  // The signal has no way to wake this wait, so a waiter with one looks at
  // it every kCancelLatency.
  while (!granted && !ended && std::chrono::steady_clock::now() < deadline) {
    const auto until = cancel ? std::min(deadline, std::chrono::steady_clock::now() + kCancelLatency) : deadline;
    granted = room_.wait_until(lock, until, ready);
    ended = !granted && load_ended(cancel);
  }
  --waiting_;
  // Whether granted, refused or timed out, this ticket's turn is over; a
  // waiter that gave up before its turn came leaves its ticket to be skipped.
  if (serving_ == ticket) {
    ++serving_;
  } else {
    abandoned_.push_back(ticket);
  }
  skip_abandoned();
  room_.notify_all();
  std::expected<Lease, std::string> result = std::unexpected(std::string());
  if (closed_) {
    result = std::unexpected("picture decoding has stopped");
  } else if (ended) {
    result = std::unexpected(std::string(kLoadEndedReason));
  } else if (!granted) {
    result = std::unexpected("too many pictures are being decoded at once");
  } else {
    in_use_ += bytes;
    if (in_use_ > peak_) peak_ = in_use_;
    result = Lease(this, bytes);
  }
  lock.unlock();
  // Only a reservation that waited is excused: other pictures' work, not
  // this one's.
  if (watch && waited) watch->excuse(watch->now() - wait_began);
  return result;
}

void PictureBudget::skip_abandoned() {
  for (bool moved = true; moved;) {
    moved = false;
    for (auto it = abandoned_.begin(); it != abandoned_.end(); ++it) {
      if (*it == serving_) {
        abandoned_.erase(it);
        ++serving_;
        moved = true;
        break;
      }
    }
  }
}

void PictureBudget::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

std::size_t PictureBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::size_t PictureBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::size_t PictureBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void PictureBudget::give_back(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= bytes;
  }
  room_.notify_all();
}

}  // namespace kelpo
