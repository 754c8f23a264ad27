#include "os/browser.h"

#include "os/process.h"

namespace kelpo::os {

std::expected<void, std::string> open_in_browser(std::string_view address) {
  if (!is_web_address(address)) return std::unexpected("not a web address");
  std::optional<std::filesystem::path> opener = find_program("xdg-open");
  if (!opener) return std::unexpected("xdg-open was not found");
  // The address is one argument of a program started without a shell.
  if (auto started = spawn_detached(*opener, {std::string(address)}); !started) {
    return std::unexpected(started.error().message());
  }
  return {};
}

}  // namespace kelpo::os
