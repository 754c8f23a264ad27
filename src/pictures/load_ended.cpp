#include "pictures/load_ended.h"

namespace kelpo {

LoadWatch::LoadWatch(const os::CancelSignal* cancel) : LoadWatch(cancel, Clock::now() + kPictureDeadline) {}

LoadWatch::LoadWatch(const os::CancelSignal* cancel, Clock::time_point deadline, Now now)
    : cancel_(cancel), deadline_(deadline), now_(std::move(now)) {}

bool LoadWatch::timed_out() const { return now_() >= deadline_; }

std::string_view load_failure_reason(const LoadWatch& watch, std::string_view reason) {
  // The owner's signal wins: a load nobody waits for is not reported slow.
  if (reason == kLoadEndedReason && !load_ended(watch.signal()) && watch.timed_out()) return kTookTooLongReason;
  return reason;
}

}  // namespace kelpo
