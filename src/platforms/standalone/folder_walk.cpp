#include "platforms/standalone/folder_walk.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "os/path_identity.h"
#include "platforms/standalone/executable_names.h"
#include "platforms/standalone/standalone_game.h"

namespace kelpo {

namespace fs = std::filesystem;

namespace {

// The Flatpak build's application id, named in the hint for a folder that
// the sandbox hides.
constexpr std::string_view kFlatpakAppId = "io.github.kelpo.Kelpo";

void print_line(std::string_view text) { fmt::print(stderr, "{}\n", text); }

struct PendingFolder {
  fs::path path;
  int depth = 0;
  std::optional<fs::directory_iterator> listing;  // opened when taken from the stack
};

class RootWalk {
 public:
  RootWalk(const fs::path& root, const ExecutableAction& action, const WalkSystem& system)
      : root_(root), action_(action), system_(system) {}

  void run(fs::directory_iterator root_listing) {
    stack_.push_back({root_, 0, std::move(root_listing)});
    while (!stack_.empty()) {
      PendingFolder folder = std::move(stack_.back());
      stack_.pop_back();
      if (!folder.listing) {
        folder.listing.emplace();
        if (const std::error_code error = system_.open_listing(folder.path, *folder.listing)) {
          print_line(fmt::format("Could not read standalone subdirectory {}: {}",
                                 path_text(folder.path), os_error_text(error)));
          continue;
        }
      }
      read_listing(folder);
    }  // each listing closes here, before the next one opens
  }

 private:
  void read_listing(PendingFolder& folder) {
    fs::directory_iterator& listing = *folder.listing;
    const fs::directory_iterator end;
    while (listing != end) {
      visit(folder, *listing);
      std::error_code error;
      listing.increment(error);
      if (error) {
        // The listing's position is lost: the rest of this folder is passed over.
        entry_error(folder, error);
        break;
      }
    }
  }

  void visit(const PendingFolder& folder, const fs::directory_entry& entry) {
    std::error_code error;
    const bool is_link = os::is_link_entry(entry, error);
    if (error) return entry_error(folder, error);
    if (is_link) return;
    const bool is_directory = entry.is_directory(error);
    if (error) return entry_error(folder, error);
    if (is_directory) {
      if (folder.depth >= kMaxWalkDepth || is_skipped_directory(entry.path())) return;
      stack_.push_back({entry.path(), folder.depth + 1, std::nullopt});
      return;
    }
    if (!is_candidate_executable(entry.path())) return;
    if (const std::optional<std::string> stem = normalized_stem(entry.path())) {
      action_(root_, entry.path(), *stem);
    }
  }

  void entry_error(const PendingFolder& folder, const std::error_code& error) {
    print_line(fmt::format("Could not read an entry under {}: {}", path_text(folder.path),
                           os_error_text(error)));
  }

  const fs::path& root_;
  const ExecutableAction& action_;
  const WalkSystem& system_;
  std::vector<PendingFolder> stack_;
};

}  // namespace

WalkSystem real_walk_system() {
  return WalkSystem{
      .working_directory = []() -> std::expected<fs::path, std::error_code> {
        std::error_code error;
        fs::path cwd = fs::current_path(error);
        if (error) return std::unexpected(error);
        return cwd;
      },
      .open_listing = [](const fs::path& folder, fs::directory_iterator& listing) {
        std::error_code error;
        listing = fs::directory_iterator(folder, error);
        return error;
      },
  };
}

Result<std::vector<fs::path>> walk_scan_directories(const std::vector<std::string>& scan_directories,
                                                    const ExecutableAction& action,
                                                    const WalkSystem& system) {
  const std::vector<std::string_view> entries = trim_scan_directories(scan_directories);
  if (entries.empty()) return fail("No standalone scan directories configured");

  std::vector<std::string> root_errors;
  auto root_error = [&](std::string text) {
    print_line(text);
    root_errors.push_back(std::move(text));
  };
  std::unordered_set<fs::path, PathHash> scanned;
  std::vector<fs::path> walked;
  for (std::string_view entry : entries) {
    const fs::path entry_path = path_from_text(entry);
    std::error_code error;
    fs::path canonical = os::canonical_path(entry_path, error);
    if (error) {
      root_error(fmt::format(
          "Could not access standalone scan path {}: {}. If running in Flatpak, use: flatpak "
          "override --filesystem=<path> {}",
          entry, os_error_text(error), kFlatpakAppId));
      continue;
    }
    if (!fs::is_directory(canonical, error)) {
      root_error(fmt::format("Standalone scan path is not a directory: {}", entry));
      continue;
    }
    fs::path root = entry_path;
    if (!entry_path.is_absolute()) {
      auto cwd = system.working_directory();
      if (!cwd) {
        root_error(fmt::format("Could not resolve standalone scan path {}: {}", entry,
                               os_error_text(cwd.error())));
        continue;
      }
      root = *cwd / entry_path;
    }
    if (!scanned.insert(std::move(canonical)).second) continue;  // one folder written two ways
    fs::directory_iterator listing;
    if (const std::error_code list_error = system.open_listing(root, listing)) {
      root_error(fmt::format("Could not scan standalone directory {}: {}", path_text(root),
                             os_error_text(list_error)));
      continue;
    }
    RootWalk(root, action, system).run(std::move(listing));
    walked.push_back(std::move(root));
  }
  if (walked.empty()) {
    return fail(fmt::format("None of the configured standalone directories could be scanned: {}",
                            fmt::join(root_errors, "; ")));
  }
  return walked;
}

}  // namespace kelpo
