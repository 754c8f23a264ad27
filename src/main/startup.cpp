/*
 * Takes the single-instance lock in the configuration folder, runs the version-0 migration when
 * the settings need it, then runs either the window or, when "--no-ui" is one of the arguments,
 * the window-less run. take_lock sorts the lock's outcome into four cases. kelpo_main stops on
 * AnotherInstance and Failed. On Unlocked it carries on but tells the run that no lock is held.
 * The lock stays open for the whole run and is closed only after the run returns.
 */
#include "main/startup.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"
#include "main/migration.h"
#include "os/file_lock.h"
#include "settings/config_paths.h"
#include "app/import_run.h"
#include "ui/window.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

// Unlocked means the file was opened but its file system cannot lock it, and start-up still goes
// ahead.
enum class LockOutcome { Locked, Unlocked, AnotherInstance, Failed };

LockOutcome take_lock(std::optional<os::LockFile>& lock) {
  const fs::path lock_path = config_folder_path() / "kelpo.lock";
  // The lock is the first thing start-up puts in the configuration folder.
  std::error_code ignored;
  if (lock_path.has_parent_path()) fs::create_directories(lock_path.parent_path(), ignored);
  auto opened = os::LockFile::open(lock_path);
  if (!opened) {
    fmt::print(stderr, "Error: Failed to open lock file: {}\n", os_error_text(opened.error()));
    return LockOutcome::Failed;
  }
  // Held in the caller's optional, so the lock outlives this function and lasts until kelpo_main
  // closes it.
  lock.emplace(std::move(*opened));
  auto locked = lock->try_lock();
  if (locked) return LockOutcome::Locked;
  switch (locked.error().kind) {
    case os::LockFailure::AlreadyLocked:
      fmt::print(stderr, "Error: Another instance of Kelpo is already running\n");
      fmt::print(stderr, "Please close the other instance of Kelpo first.\n");
      return LockOutcome::AnotherInstance;
    case os::LockFailure::Unsupported:
      fmt::print(stderr, "Could not lock {}: {}\n", path_text(lock_path),
                 os_error_text(locked.error().error));
      return LockOutcome::Unlocked;
    case os::LockFailure::Other:
      break;
  }
  fmt::print(stderr, "Error: Failed to lock {}: {}\n", path_text(lock_path),
             os_error_text(locked.error().error));
  return LockOutcome::Failed;
}

}  // namespace

int kelpo_main(const std::vector<std::string>& arguments) {
  std::optional<os::LockFile> lock;
  const LockOutcome outcome = take_lock(lock);
  switch (outcome) {
    case LockOutcome::AnotherInstance:
      return 0;
    case LockOutcome::Failed:
      // Nothing was done; the caller learns so from the status.
      fmt::print(stderr, "Please close the other instance of Kelpo first.\n");
      return 1;
    case LockOutcome::Locked:
    case LockOutcome::Unlocked:
      break;
  }

  // Runs only after the lock step, so two instances that could both lock never migrate the same
  // files at once.
  if (needs_migration()) migrate_from_version_0();

  // Where locking is not supported another Kelpo may be writing.
  const InstanceLock held = outcome == LockOutcome::Locked ? InstanceLock::Held : InstanceLock::NotHeld;
  // Matches whole arguments exactly; the window still receives the full list either way.
  const bool no_ui = std::find(arguments.begin(), arguments.end(), "--no-ui") != arguments.end();
  Status result = no_ui ? run_without_window(held) : ui::run_window(arguments, held);
  if (lock) lock->close();
  if (!result) {
    fmt::print(stderr, "Error: {}\n", result.error().detailed());
    return 1;
  }
  return 0;
}

}  // namespace kelpo
