// Runtime: runs blocking background work (platform scans, the import, image
// tasks), one thread per task, and joins every thread when it is destroyed.
//
// There is deliberately no fixed-size pool: a task may wait on nested work
// that it started itself, which would deadlock a full pool. A task body never
// lets an exception escape its thread: a throwing task ends with a Report.
//
// spawn_blocking may be called from any thread; when the system cannot make a
// new thread the task runs on the calling thread instead. Destroying the
// Runtime blocks until every task has returned, so an import under way when
// the window closes still runs to its end.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core/report.h"

namespace kelpo {

class Runtime {
 public:
  Runtime() = default;
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a thread of its own. The future yields the task's value,
  // or a Report when the task threw. Callers that do not wait may drop it.
  template <typename F, typename T = std::invoke_result_t<F>>
  std::future<Result<T>> spawn_blocking(F task);

  // Number of tasks started and not yet finished.
  std::size_t running() const;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void start(std::move_only_function<void()> body);
  void reap_finished_locked();

  mutable std::mutex mutex_;
  std::list<Worker> workers_;
};

namespace detail {
Report report_from_exception(std::exception_ptr error);
}

template <typename F, typename T>
std::future<Result<T>> Runtime::spawn_blocking(F task) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> future = promise->get_future();
  start([promise, task = std::move(task)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        task();
        promise->set_value(Result<T>{});
      } else {
        promise->set_value(Result<T>(task()));
      }
    } catch (...) {
      promise->set_value(std::unexpected(detail::report_from_exception(std::current_exception())));
    }
  });
  return future;
}

// Calls fn(i) for every i in [0, count), at most `limit` at once, started in
// index order; returns when all have returned. fn must not throw.
void for_each_bounded(std::size_t count, std::size_t limit,
                      const std::function<void(std::size_t)>& fn);

}  // namespace kelpo
