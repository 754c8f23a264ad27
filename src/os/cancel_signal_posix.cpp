#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "os/cancel_signal.h"

namespace kelpo::os {

CancelSignal::CancelSignal() : native_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal() {
  if (native_ >= 0) ::close(native_);
}

void CancelSignal::cancel() {
  cancelled_.store(true, std::memory_order_release);
  if (native_ < 0) return;
  // Never read back: the descriptor stays readable for every later wait.
  const std::uint64_t one = 1;
  ssize_t ignored = ::write(native_, &one, sizeof one);
  (void)ignored;
}

bool CancelSignal::valid() const { return native_ >= 0; }

}  // namespace kelpo::os
