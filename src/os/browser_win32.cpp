#include "os/browser.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <system_error>

#include "os/win32_text.h"

namespace kelpo::os {

std::expected<void, std::string> open_in_browser(std::string_view address) {
  if (!is_web_address(address)) return std::unexpected("not a web address");
  const std::wstring wide = win32::widen(address);
  // ShellExecuteW returns a value above 32 on success, an error code otherwise.
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    return std::unexpected(std::system_category().message(static_cast<int>(GetLastError())));
  }
  return {};
}

}  // namespace kelpo::os
