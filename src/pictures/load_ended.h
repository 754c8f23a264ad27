// How a load that nobody waits for any more, or that has run too long, is
// ended early: the owner of a load (the window's picture cache) hands its
// readers and decoders a CancelSignal, and every check and decode of a
// picture's bytes has its own deadline besides (LoadWatch). The decoders look
// at both between units of work they can stop at (an XML element, a row, a
// scan, a frame, a block of a reply). A load that sees its signal flipped
// gives up with kLoadEndedReason, one past its deadline with
// kTookTooLongReason (the entry points of decode.h turn the first into the
// second when the deadline was the cause); what it held is freed on the way
// out. A null signal never ends a load (downloads, tools, tests); their
// deadline still does.
//
// load_ended() may be called from any thread; a LoadWatch belongs to the one
// thread that runs its load.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "os/cancel_signal.h"

namespace kelpo {

inline constexpr std::string_view kLoadEndedReason = "the load was ended";
inline constexpr std::string_view kTookTooLongReason = "the picture took too long to decode";

// The time one picture's check or decode may take, summed over every frame
// of an animation. On one core of the development machine a 3840x1240 hero
// takes 0.1 to 0.7 s, a 600x900 animation of 100 lossy frames 1.3 s, and
// the slowest ordinary picture found, 100 lossless frames of 600x900 noise
// (62 MB, near the file limit), 3.4 s (tools/picture_walk_costs.cpp). A
// picture past twice that is hostile, or on a machine too slow to show it.
inline constexpr std::chrono::milliseconds kPictureDeadline{8000};

inline bool load_ended(const os::CancelSignal* cancel) { return cancel != nullptr && cancel->cancelled(); }

// What ends one picture's load: its owner's signal (may be null) or its
// deadline. Time spent waiting for room in a PictureBudget is excused (the
// deadline moves on by it), as that is other pictures' work, not this one's.
class LoadWatch {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // A deadline of kPictureDeadline from now.
  explicit LoadWatch(const os::CancelSignal* cancel);
  // Tests pass their own clock: `now` is asked each time the load looks.
  LoadWatch(const os::CancelSignal* cancel, Clock::time_point deadline, Now now = Clock::now);

  // True once the signal was flipped or the deadline has passed.
  bool ended() const { return load_ended(cancel_) || timed_out(); }
  // True once the deadline has passed (looks at the clock).
  bool timed_out() const;
  const os::CancelSignal* signal() const { return cancel_; }

  Clock::time_point now() const { return now_(); }
  // Moves the deadline on by `waited`: time spent waiting for others.
  void excuse(Clock::duration waited) const { deadline_ += waited; }

 private:
  const os::CancelSignal* cancel_;
  mutable Clock::time_point deadline_;
  Now now_;
};

inline bool load_ended(const LoadWatch* watch) { return watch != nullptr && watch->ended(); }

// The reason a load that failed with `reason` gives: kTookTooLongReason when
// it was ended by its deadline rather than by its owner.
std::string_view load_failure_reason(const LoadWatch& watch, std::string_view reason);

}  // namespace kelpo
