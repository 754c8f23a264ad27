// RequestQueue: the artwork run's requests, a fixed number under way at once.
//
// The run's work is a stream of small tasks that each send one request (a
// name search, a listing, an image) and may post the tasks that follow from
// its answer: a listing answered posts its downloads at once. A fixed set of
// worker threads takes the tasks in the order they were posted, so the
// network is kept busy across the run's phases instead of draining between
// them. Each worker keeps its HTTP connections open between its requests.
//
// A task must not wait for another task (the workers are all there is); it
// posts what follows instead. An exception that escapes a task is caught and
// printed on standard error. post() may be called from any thread, tasks
// included; the destructor waits for every task, posted ones included.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelpo {

class RequestQueue {
 public:
  // Starts `workers` threads (at least one).
  explicit RequestQueue(std::size_t workers);
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  void post(std::function<void()> task);

  // Returns once no task is queued or running.
  void wait_until_idle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kelpo
