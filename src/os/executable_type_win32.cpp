#include <windows.h>

#include "os/executable_type.h"

namespace kelpo::os {

bool is_executable_binary(const std::filesystem::path& path) {
  // Succeeds only for the kinds Windows can start (SCS_32BIT_BINARY ...
  // SCS_64BIT_BINARY); folders and other files fail.
  DWORD kind = 0;
  return GetBinaryTypeW(path.c_str(), &kind) != 0;
}

}  // namespace kelpo::os
