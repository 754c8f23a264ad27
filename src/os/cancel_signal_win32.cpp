/*
 * A manual-reset event, unsignalled at first, that cancel sets and never resets, so every later
 * wait sees it as signalled.
 */
#include <windows.h>

#include "os/cancel_signal.h"

namespace kelpo::os {

CancelSignal::CancelSignal() : native_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CancelSignal::~CancelSignal() {
  if (native_ != nullptr) CloseHandle(native_);
}

void CancelSignal::cancel() {
  cancelled_.store(true, std::memory_order_release);
  if (native_ != nullptr) SetEvent(native_);
}

bool CancelSignal::valid() const { return native_ != nullptr; }

}  // namespace kelpo::os
