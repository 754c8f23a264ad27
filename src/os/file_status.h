// Questions about a path that never fail: a failed query counts as "no".
#pragma once

#include <filesystem>

namespace kelpo::os {

// True when the path's metadata can be read, following symbolic links: a
// file, a folder or anything else. A dangling link, a missing path and a
// path that cannot be inspected all count as absent.
bool path_exists(const std::filesystem::path& path);

}  // namespace kelpo::os
