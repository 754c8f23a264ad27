// The walk shared by both standalone scans: the user's folders are checked,
// each folder is walked once, and every file that passes the executable
// filter is handed to the scan.
//
// The walk is depth-first and iterative: folders wait on a stack as paths and
// are listed only when taken from it, so one listing is open at a time however
// wide the tree. Entries are read from the system's own listing and told
// apart by their listed type and name; a path is built only for a folder to
// enter and a name ending in ".exe", since a library holds millions of other
// files. Links and junctions are never followed (no cycles), folders
// that is_skipped_directory names are not entered, and nothing deeper than
// eight folders below a root is entered. A folder, entry or root that cannot
// be used gets one line on standard error and is passed over; the walk fails
// only as a whole. Synchronous, on the caller's thread; no shared state.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/report.h"
#include "os/folder_listing.h"

namespace kelpo {

// Folders below a root that the walk still enters: the root is 0.
inline constexpr int kMaxWalkDepth = 8;

// What the walk asks of the system besides plain listings. The real one
// asks the process and the disk; tests replace it to reach failures that a
// real disk seldom gives (a working folder that cannot be read, a folder
// that cannot be listed after it was resolved).
struct WalkSystem {
  std::function<std::expected<std::filesystem::path, std::error_code>()> working_directory;
  std::function<std::error_code(const std::filesystem::path& folder, os::FolderListing& listing)>
      open_listing;
};

WalkSystem real_walk_system();

// Called once for every executable found: the scan root it was found under,
// its path (the root joined with the path below it) and its normalised stem.
using ExecutableAction =
    std::function<void(const std::filesystem::path& scan_root,
                       const std::filesystem::path& executable, const std::string& stem)>;

// Walks every folder of `scan_directories` (trimmed; blank entries left out)
// in order, one canonical folder once, and returns the roots walked
// (absolute, in walk order). A root that cannot be resolved, is no folder or
// cannot be listed is printed on standard error and passed over. Fails with
// "No standalone scan directories configured" when no entry is left after
// trimming, and with "None of the configured standalone directories could be
// scanned: {}" (the root errors joined with "; ") when no root was walked.
Result<std::vector<std::filesystem::path>> walk_scan_directories(
    const std::vector<std::string>& scan_directories, const ExecutableAction& action,
    const WalkSystem& system = real_walk_system());

}  // namespace kelpo
