// CancelSignal: a switch that one thread flips once and another thread waits
// on together with its own pipes (run_bounded in process.h), so that a
// program started for work no longer needed is ended at once, not waited out.
//
// cancel() and cancelled() may be called from any thread; once cancelled it
// stays so. It holds one system object (an eventfd on Linux, an event on
// Windows); when that cannot be made, native() reports so and calls that wait
// on it fail.
#pragma once

#include <atomic>

namespace kelpo::os {

class CancelSignal {
 public:
#ifdef _WIN32
  using Native = void*;  // a manual-reset event's HANDLE; nullptr when none
#else
  using Native = int;  // an eventfd; -1 when none
#endif

  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Ready to be waited on (readable; signalled) once cancelled.
  Native native() const { return native_; }
  bool valid() const;

 private:
  std::atomic<bool> cancelled_{false};
  Native native_;
};

}  // namespace kelpo::os
