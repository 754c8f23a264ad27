#include "steamgriddb/request_queue.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <system_error>

#include "steamgriddb_client/http.h"

namespace kelpo {

RequestQueue::RequestQueue(std::size_t workers) {
  if (workers == 0) workers = 1;
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads only means fewer requests at once; none at all is
      // handled below.
      break;
    }
  }
}

RequestQueue::~RequestQueue() {
  wait_until_idle();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void RequestQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void RequestQueue::wait_until_idle() {
  std::unique_lock lock(mutex_);
  if (workers_.empty()) {
    // No thread could be made: the waiting caller does the work itself.
    while (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        fmt::print(stderr, "An artwork task failed unexpectedly\n");
      }
      lock.lock();
    }
    return;
  }
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void RequestQueue::work() {
  const HttpConnectionReuse connections;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& error) {
      fmt::print(stderr, "An artwork task failed unexpectedly: {}\n", error.what());
    } catch (...) {
      fmt::print(stderr, "An artwork task failed unexpectedly\n");
    }
    task = nullptr;  // whatever it holds goes before the run is told it is idle
    lock.lock();
    --running_;
    if (tasks_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace kelpo
