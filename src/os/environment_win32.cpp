#include "os/environment.h"

#include <windows.h>

#include "os/win32_text.h"

namespace kelpo::os {

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring wide_name = win32::widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                               static_cast<DWORD>(value.size()));
    if (size == 0) {
      // Zero is both "unset" and "set to the empty text".
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return win32::narrow(value, /*strict=*/true);
    }
    value.resize(size);  // too small: `size` includes the terminating zero
  }
}

}  // namespace kelpo::os
