#include "core/runtime.h"

#include <system_error>
#include <vector>

namespace kelpo {

namespace detail {
Report report_from_exception(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return Report(std::string("Background task failed: ") + e.what());
  } catch (...) {
    return Report("Background task failed with an unknown error");
  }
}
}  // namespace detail

Runtime::~Runtime() {
  // New tasks may still be started by running ones; keep joining until none is left.
  for (;;) {
    std::list<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    if (workers.empty()) return;
    for (Worker& worker : workers) worker.thread.join();
  }
}

void Runtime::start(std::move_only_function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto task = std::make_shared<std::move_only_function<void()>>(std::move(body));
  {
    std::lock_guard lock(mutex_);
    reap_finished_locked();
    try {
      workers_.push_back(Worker{std::thread([task, done] {
                                  (*task)();
                                  done->store(true, std::memory_order_release);
                                }),
                                done});
      return;
    } catch (const std::system_error&) {
      // The system has no thread to spare. The task still has to run (a scan
      // that never ends would keep the import waiting for ever), so it runs
      // here, outside the lock, since it may start tasks of its own.
    }
  }
  (*task)();
}

void Runtime::reap_finished_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load(std::memory_order_acquire)) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t Runtime::running() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Worker& worker : workers_) {
    if (!worker.done->load(std::memory_order_acquire)) ++count;
  }
  return count;
}

void for_each_bounded(std::size_t count, std::size_t limit,
                      const std::function<void(std::size_t)>& fn) {
  if (count == 0) return;
  if (limit == 0) limit = 1;
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) fn(i);
  };
  std::vector<std::thread> threads;
  const std::size_t width = std::min(limit, count);
  threads.reserve(width - 1);
  for (std::size_t t = 1; t < width; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace kelpo
