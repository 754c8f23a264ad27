// How a load that nobody waits for any more is ended early: the owner of a
// load (the window's picture cache) hands its readers and decoders a
// CancelSignal, and they look at it between units of work they can stop at
// (an XML element, a row, a scan, a frame, a block of a reply). A load that
// sees it flipped gives up with kLoadEndedReason; what it held is freed on
// the way out. A null signal never ends a load (downloads, tools, tests).
//
// Call from any thread.
#pragma once

#include <string_view>

#include "os/cancel_signal.h"

namespace kelpo {

inline constexpr std::string_view kLoadEndedReason = "the load was ended";

inline bool load_ended(const os::CancelSignal* cancel) { return cancel != nullptr && cancel->cancelled(); }

}  // namespace kelpo
