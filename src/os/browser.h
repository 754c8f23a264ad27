// Opening a web address in the user's browser.
//
// Any thread; returns once the request was handed to the system.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kelpo::os {

// True for an address that begins with "http://" or "https://" and holds no
// blank or control character: the only kind open_in_browser hands on.
bool is_web_address(std::string_view address);

// Opens `address` with the system's handler for web addresses: on Windows
// through the shell, elsewhere by starting xdg-open (found on PATH) without
// waiting for it. Fails with a text saying why: not a web address, no
// handler, or the system's error.
std::expected<void, std::string> open_in_browser(std::string_view address);

}  // namespace kelpo::os
