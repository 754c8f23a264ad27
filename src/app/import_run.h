// The import: back up every user's shortcuts file, merge the scanned games
// into every user's file, download missing artwork, repair shortcut icons,
// report progress, and start Steam again when asked.
//
// run_import runs on the main thread; the import task runs on the runtime
// and reports only through its progress channel.
#pragma once

#include <string>
#include <vector>

#include <future>
#include <optional>

#include "app/platform_scans.h"
#include "app/prepared_users.h"
#include "app/ui_app.h"
#include "core/import_progress.h"
#include "settings/renames.h"
#include "settings/settings.h"
#include "sync/synchronization.h"

namespace kelpo {

// Everything an import task owns.
struct ImportJob {
  Settings settings;
  std::vector<FetchedGames> fetched_games;
  std::vector<std::string> failed_platforms;  // scans that ended with an error
  ImportProgressSender progress;
  RenameMap renames;
  std::shared_ptr<std::atomic<bool>> running;  // cleared when the task ends
  // The users' file work, started before the scans ended; without it the
  // task does that work itself.
  std::optional<std::future<Result<PreparedUsers>>> prepared;
};

std::vector<PlatformShortcuts> to_platform_shortcuts(std::vector<FetchedGames> fetched_games);

// The task body: backups, synchronisation, artwork, icon repair, Done (with
// the lines the task wrote on standard error) or Error, then Steam's start when start_steam is set, however the import ended
// (a failed synchronisation included). Fails when the synchronisation fails,
// or when a user's file could not be backed up or written (the other users are
// still imported).
Status import_task(ImportJob job);

// Starts an import; only when every scan has finished and no import runs
// (else it fails with a report and starts nothing). With `wait` false it
// returns once the task has started; with `wait` true it returns the task's
// result. `prepared`: the users' file work started earlier with the same
// settings, or nothing.
Status run_import(UiApp& app, bool wait,
                  std::optional<std::future<Result<PreparedUsers>>> prepared = std::nullopt);

// The --no-ui run: builds the state, starts the users' file work beside the
// scans (unless Steam is to be stopped first: Steam writes the files as it
// ends), waits for the scans (printing "Finding
// games, trying again in 500ms" every half second), prints
// "Could not scan {platform}: {error}" on standard error for each scan that
// failed, runs one import and waits for it. A failed scan does not change
// the result. `lock` as for new_ui_app.
Status run_without_window(InstanceLock lock = InstanceLock::NotHeld);

}  // namespace kelpo
