#include "os/browser.h"

#include "os/process.h"

namespace kelpo::os {

std::expected<void, std::string> open_in_browser(std::string_view address) {
  if (!is_web_address(address)) return std::unexpected("not a web address");
  std::optional<std::filesystem::path> opener = find_program("xdg-open");
  if (!opener) return std::unexpected("xdg-open was not found");
  // The address is one argument of a program started without a shell.
  StartOptions options;
  options.timeout = kBrowserOpenerWait;
  auto ended = run_and_wait(*opener, {std::string(address)}, options);
  if (!ended) return std::unexpected(ended.error().message());
  // xdg-open exits 0 once the browser has the address; without a desktop it
  // may run the browser itself and still be running at the deadline, which
  // is no failure either.
  if (ended->success() || ended->timed_out) return {};
  return std::unexpected("xdg-open failed (" + ended->text() + ")");
}

}  // namespace kelpo::os
