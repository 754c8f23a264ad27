/*
 * Accepts only http or https addresses that hold no space, control byte or DEL.
 */
#include "os/browser.h"

namespace kelpo::os {

bool is_web_address(std::string_view address) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) return false;
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace kelpo::os
