/*
 * Builds PowerShell's path under the folder given by GetSystemDirectoryW.
 */
#include <windows.h>

#include "os/system_programs.h"

namespace kelpo::os {

std::optional<std::filesystem::path> powershell_program() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  // Zero means failure; a length of MAX_PATH or more means the buffer was too small.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, length)) / L"WindowsPowerShell" / L"v1.0" /
         L"powershell.exe";
}

}  // namespace kelpo::os
