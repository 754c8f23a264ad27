// Opening a web address in the user's browser.
//
// Any thread, but open_in_browser waits for the system's opener to report
// (up to kBrowserOpenerWait), so the window calls it off its frame thread.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace kelpo::os {

// How long open_in_browser waits for the opener's verdict. An opener still
// running then has handed the address on (xdg-open may keep running as long
// as a browser it started does) and counts as a success.
inline constexpr std::chrono::seconds kBrowserOpenerWait{10};

// True for an address that begins with "http://" or "https://" and holds no
// blank or control character: the only kind open_in_browser hands on.
bool is_web_address(std::string_view address);

// Opens `address` with the system's handler for web addresses and waits for
// its result: on Windows through the shell (ShellExecuteExW's result, and the
// exit code of the process it started when that ends within the wait, as
// Wine's winebrowser does when no browser could be started), elsewhere by
// running xdg-open (found on PATH) and reading its exit status. Fails with a
// text saying why: not a web address, no handler, the opener's failure, or
// the system's error.
std::expected<void, std::string> open_in_browser(std::string_view address);

}  // namespace kelpo::os
