/*
 * Walks the user's scan folders for executables. walk_scan_directories trims the entries and
 * checks each one: canonical, a folder, made absolute, not yet walked, its listing open. It then
 * hands the root and its open listing to RootWalk. RootWalk pops PendingFolders from its stack,
 * opens each listing on demand, pushes subfolders and passes candidate executables to the action.
 * Failures inside a root are only printed; root failures are also collected for the final error.
 */
#include "platforms/standalone/folder_walk.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "os/folder_listing.h"
#include "os/path_identity.h"
#include "platforms/standalone/executable_names.h"
#include "platforms/standalone/standalone_game.h"

namespace kelpo {

namespace fs = std::filesystem;

namespace {

// The Flatpak build's application id, named in the hint for a folder that
// the sandbox hides.
constexpr std::string_view kFlatpakAppId = "io.github.kelpo.Kelpo";

// The one channel for every passed-over folder, entry and root.
void print_line(std::string_view text) { fmt::print(stderr, "{}\n", text); }

struct PendingFolder {
  fs::path path;
  // Counts folders below the root; the root itself is depth 0.
  int depth = 0;
  // Only the root arrives with a listing already open; every pushed subfolder arrives with none.
  std::optional<os::FolderListing> listing;  // opened when taken from the stack
};

// True when a name can be an executable's: it ends in ".exe" in any ASCII
// case. Only such names get a path and the full test of
// is_candidate_executable, which needs that ending too.
bool has_exe_ending(os::NativeName name) {
  constexpr std::string_view kEnding = ".exe";
  // A name shorter than ".exe" cannot end in it. The units may be wider than char, so each one is
  // lower-cased and compared on its own: "GAME.EXE" passes.
  if (name.size() < kEnding.size()) return false;
  const os::NativeName ending = name.substr(name.size() - kEnding.size());
  for (std::size_t i = 0; i < kEnding.size(); ++i) {
    auto unit = ending[i];
    if (unit >= 'A' && unit <= 'Z') unit = static_cast<decltype(unit)>(unit - 'A' + 'a');
    if (unit != static_cast<decltype(unit)>(kEnding[i])) return false;
  }
  return true;
}

// Holds references to the root, action and system, so it lives only as long as the single run call
// in walk_scan_directories.
class RootWalk {
 public:
  RootWalk(const fs::path& root, const ExecutableAction& action, const WalkSystem& system)
      : root_(root), action_(action), system_(system) {}

  void run(os::FolderListing root_listing) {
    stack_.push_back({root_, 0, std::move(root_listing)});
    while (!stack_.empty()) {
      // The folder is moved out and popped before reading because read_listing pushes onto stack_,
      // and a reallocation would leave a reference into the vector dangling.
      PendingFolder folder = std::move(stack_.back());
      stack_.pop_back();
      if (!folder.listing) {
        folder.listing.emplace();
        // A subfolder that cannot be opened is printed and skipped with its whole subtree.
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
    os::FolderListing& listing = *folder.listing;
    std::error_code error;
    while (std::optional<os::ListedEntry> entry = listing.next(error)) {
      // An entry that fails is reported and the loop asks for the next one. Only an error left
      // after next() returns nothing means the listing stopped early.
      if (error) {
        entry_error(folder, error);
        continue;
      }
      visit(folder, *entry);
    }
    // The listing's position is lost: the rest of this folder is passed over.
    if (error) entry_error(folder, error);
  }

  // Most entries are neither folders nor executables: they are told apart by
  // the listed type and the name's bytes, and get no path.
  void visit(const PendingFolder& folder, const os::ListedEntry& entry) {
    switch (entry.type) {
      case os::EntryType::link:
        return;
      case os::EntryType::folder: {
        // A folder at depth 8 is still listed, but its subfolders are never pushed, so no folder
        // at depth 9 is entered. Executables at depth 8 are still found.
        if (folder.depth >= kMaxWalkDepth) return;
        fs::path path = folder.path / entry.name;
        if (is_skipped_directory(path)) return;
        stack_.push_back({std::move(path), folder.depth + 1, std::nullopt});
        return;
      }
      // Entries that are neither links nor folders go on to the name test.
      case os::EntryType::other:
        break;
    }
    if (!has_exe_ending(entry.name)) return;
    const fs::path path = folder.path / entry.name;
    if (!is_candidate_executable(path)) return;
    // The stem is present here because is_candidate_executable has already required a file name.
    // The action receives the root as resolved, not its canonical form.
    if (const std::optional<std::string> stem = normalized_stem(path)) action_(root_, path, *stem);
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

// The real system uses the process's current folder, reported as an error rather than thrown, and
// plain FolderListing::open.
WalkSystem real_walk_system() {
  return WalkSystem{
      .working_directory = []() -> std::expected<fs::path, std::error_code> {
        std::error_code error;
        fs::path cwd = fs::current_path(error);
        if (error) return std::unexpected(error);
        return cwd;
      },
      .open_listing = [](const fs::path& folder, os::FolderListing& listing) {
        return listing.open(folder);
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
  // Holds canonical paths, so two spellings of one folder, or a link to it, are walked once:
  // whichever comes first in the list.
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
    // An error from is_directory yields false, so an unreadable root is also reported as "not a
    // directory".
    if (!fs::is_directory(canonical, error)) {
      root_error(fmt::format("Standalone scan path is not a directory: {}", entry));
      continue;
    }
    // The root keeps the user's spelling, made absolute, so the executable paths look as written:
    // "games" under the working folder /home/u becomes /home/u/games.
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
    // The canonical folder is claimed only after the earlier checks pass, so an entry that fails
    // to resolve does not block a later spelling of the same folder.
    if (!scanned.insert(std::move(canonical)).second) continue;  // one folder written two ways
    os::FolderListing listing;
    // The root's listing is opened here, not in RootWalk, so a failure counts as a root error and
    // appears in the final message.
    if (const std::error_code list_error = system.open_listing(root, listing)) {
      root_error(fmt::format("Could not scan standalone directory {}: {}", path_text(root),
                             os_error_text(list_error)));
      continue;
    }
    RootWalk(root, action, system).run(std::move(listing));
    // Only roots whose listing opened are returned, in walk order.
    walked.push_back(std::move(root));
  }
  // The walk fails only when no root was walked; if any root succeeded, the other root errors are
  // only printed.
  if (walked.empty()) {
    return fail(fmt::format("None of the configured standalone directories could be scanned: {}",
                            fmt::join(root_errors, "; ")));
  }
  return walked;
}

}  // namespace kelpo
