#include "ui/link_opener.h"

#include <fmt/format.h>

namespace kelpo::ui {

LinkOpener::LinkOpener(Opener opener, std::function<void()> wake)
    : opener_(std::move(opener)), wake_(std::move(wake)) {}

LinkOpener::~LinkOpener() {
  for (auto& [address, thread] : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void LinkOpener::open(std::string address) {
  {
    std::lock_guard lock(mutex_);
    if (!opening_.insert(address).second) return;
  }
  // The address's last open has ended (or is about to return): its thread
  // makes way for the new one, so clicks never pile threads up.
  std::jthread& thread = threads_[address];
  if (thread.joinable()) thread.join();
  thread = std::jthread([this, address] { run(address); });
}

void LinkOpener::run(std::string address) {
  std::expected<void, std::string> opened;
  try {
    opened = opener_(address);
  } catch (...) {
    opened = std::unexpected(std::string("the browser opener failed unexpectedly"));
  }
  if (!opened) fmt::print(stderr, "Could not open {} in the browser: {}\n", address, opened.error());
  {
    std::lock_guard lock(mutex_);
    if (opened) {
      failures_.erase(address);
    } else {
      failures_.insert_or_assign(address, fmt::format("Could not open {} in the browser: {}", address, opened.error()));
    }
  }
  // The window is woken once the verdict is kept, and before the open counts
  // as ended, so whoever waits for the end finds the window woken too.
  if (wake_) wake_();
  {
    std::lock_guard lock(mutex_);
    opening_.erase(address);
  }
  idle_.notify_all();
}

std::optional<std::string> LinkOpener::failure(std::string_view address) const {
  std::lock_guard lock(mutex_);
  if (auto found = failures_.find(address); found != failures_.end()) return found->second;
  return std::nullopt;
}

bool LinkOpener::wait_until_idle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return opening_.empty(); });
}

}  // namespace kelpo::ui
