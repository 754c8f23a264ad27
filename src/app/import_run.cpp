#include "app/import_run.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "os/file_status.h"
#include "settings/config_paths.h"
#include "settings/last_scan.h"
#include "steam/restarter.h"
#include "steamgriddb/downloader.h"
#include "steamgriddb_client/servers.h"
#include "sync/icon_repair.h"
#include "app/backups.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

void send(ImportProgressSender& sender, ImportProgress value) {
  // Nobody may be listening (the window-less run, or a replaced channel).
  (void)sender.send(std::move(value));
}

std::vector<std::string> user_ids(const std::vector<SteamUser>& users) {
  std::vector<std::string> ids;
  for (const SteamUser& user : users) ids.push_back(user.user_id);
  return ids;
}

// Ends the import with the users that were not imported; the others were.
Status failed_users_report(const std::vector<SteamUser>& not_backed_up, const SyncResult& sync) {
  std::vector<std::string> problems;
  if (!not_backed_up.empty()) {
    problems.push_back(fmt::format(
        "Could not back up the shortcuts of user {}, so they were left unchanged",
        fmt::join(user_ids(not_backed_up), ", ")));
  }
  if (Status written = sync.status(); !written) problems.push_back(written.error().plain());
  if (problems.empty()) return {};
  return fail(fmt::format("{}", fmt::join(problems, ". ")));
}

// Keeps what each platform gave for the next import's failed scans; only
// when every user was written, since a user left as they were still holds
// shortcuts that the older record explains.
void remember_scans(const SyncResult& sync, bool every_user_backed_up, ErrorLines& errors) {
  if (!every_user_backed_up || !sync.failed_users.empty()) return;
  if (Status kept = write_last_scan(sync.last_scan); !kept) errors.print(kept.error().plain());
}

}  // namespace

std::vector<PlatformShortcuts> to_platform_shortcuts(std::vector<FetchedGames> fetched_games) {
  std::vector<PlatformShortcuts> platforms;
  platforms.reserve(fetched_games.size());
  for (auto& [name, games] : fetched_games) {
    PlatformShortcuts platform{std::move(name), {}};
    platform.shortcuts.reserve(games.size());
    for (ShortcutToImport& game : games) platform.shortcuts.push_back(std::move(game.shortcut));
    platforms.push_back(std::move(platform));
  }
  return platforms;
}

namespace {

// The artwork run plans on the shortcuts as the synchronisation wrote them,
// reading no file again; a user whose write failed still holds the file as
// it was, and the run reads that.
std::vector<ArtworkUser> artwork_users(const SyncResult& synced) {
  std::vector<ArtworkUser> users;
  users.reserve(synced.users.size());
  for (std::size_t i = 0; i < synced.users.size(); ++i) {
    ArtworkUser& user = users.emplace_back(ArtworkUser{synced.users[i], nullptr});
    if (i >= synced.files.size() || !synced.files[i].written) continue;
    auto records = std::make_shared<std::vector<ShortcutRecord>>();
    records->reserve(synced.files[i].shortcuts.size());
    for (const ShortcutView& view : synced.files[i].shortcuts) records->push_back(to_shortcut_record(view));
    user.shortcuts = std::move(records);
  }
  return users;
}

Status fail_import(ImportJob& job, Report report) {
  send(job.progress, progress::Error{report.plain()});
  return std::unexpected(std::move(report));
}

// The users' file work made early, when it still holds; else made now.
Result<PreparedUsers> users_file_work(ImportJob& job, ErrorLines& errors) {
  if (job.prepared) {
    Result<PreparedUsers> early = job.prepared->get();
    if (!early || files_unchanged(*early)) return early;
  }
  return prepare_users(job.settings.steam, backups_folder_path(), std::chrono::system_clock::now(), &errors);
}

Status import_steps(ImportJob& job, ErrorLines& errors) {
  std::vector<PlatformShortcuts> platforms = to_platform_shortcuts(std::move(job.fetched_games));
  // The users are looked up once, and each file is read once: the backup
  // copies the very bytes that the synchronisation then parses.
  Result<PreparedUsers> prepared = users_file_work(job, errors);
  if (!prepared) return fail_import(job, std::move(prepared.error()));
  if (!prepared->users) return fail_import(job, std::move(prepared->users.error()));
  BackupOutcome backups = report_backups(prepared->backups, &errors);
  const std::vector<std::string> skipped = user_ids(backups.failed_users);

  std::vector<UserFileView> views;
  views.reserve(prepared->files.size());
  for (std::size_t i = 0; i < prepared->files.size(); ++i) {
    const UserFile& file = prepared->files[i];
    std::optional<Result<ShortcutViews>>& parsed = prepared->parsed[i];
    std::optional<std::string_view> bytes;
    if (file.bytes && *file.bytes) bytes = **file.bytes;
    views.push_back(UserFileView{file.user, bytes, parsed ? &*parsed : nullptr});
  }
  Result<SyncResult> synced = synchronize_user_files(job.settings, platforms, job.failed_platforms, views,
                                                     skipped, &job.progress, job.renames, load_last_scan(&errors),
                                                     &errors);
  if (!synced) return fail_import(job, std::move(synced.error()));
  remember_scans(*synced, skipped.empty(), errors);

  // Artwork comes after the files are written, so it is fetched for the
  // shortcuts as Steam will see them, and before the icon repair, which
  // points empty icons at the icon images fetched here.
  ImageCounts images;
  if (job.settings.steamgrid_db.enabled) {
    images = download_images(job.settings, artwork_users(*synced), &job.progress, artwork_servers_from_environment(),
                             &errors);
  }

  fix_synced_shortcut_icons(job.settings, *synced, &errors);

  Status outcome = failed_users_report(backups.failed_users, *synced);
  if (outcome) {
    // Done, with whatever failed on the way: the window has no console.
    send(job.progress, progress::Done{errors.kept(), errors.not_kept(), images});
  } else {
    send(job.progress, progress::Error{outcome.error().plain()});
  }
  return outcome;
}

}  // namespace

Status import_task(ImportJob job) {
  struct ClearRunning {
    std::atomic<bool>* flag;
    ~ClearRunning() {
      if (flag) flag->store(false);
    }
  } clear_running{job.running.get()};

  // A task that ended on an exception would leave its last running value on
  // the channel, and the window would wait for the import for ever.
  Status outcome;
  try {
    // Every line the task writes on standard error is kept as well, for the
    // window to show under "Done importing games".
    ErrorLines errors(ErrorLines::Keep::Yes);
    outcome = import_steps(job, errors);
  } catch (...) {
    Report report = detail::report_from_exception(std::current_exception());
    send(job.progress, progress::Error{report.plain()});
    outcome = std::unexpected(std::move(report));
  }
  // Steam may have been stopped for this import. Whatever became of it (a
  // failed synchronisation wrote nothing; a failed user left the others
  // written), the user gets Steam back.
  if (job.settings.steam.start_steam) start_steam_if_stopped(job.settings.steam);
  return outcome;
}

Status run_import(UiApp& app, bool wait, std::optional<std::future<Result<PreparedUsers>>> prepared) {
  if (!all_finished(app.platform_scans)) return fail("The platform scans have not finished yet");
  if (app.import_running->exchange(true)) return fail("An import is already running");

  auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  Settings settings = app.settings;
  if (settings.steam.stop_steam) stop_steam_if_running(settings.steam);
  app.import_progress = std::move(receiver);
  app.image_page.refreshed_after_import = false;
  (void)sender.send(progress::Starting{});

  ImportJob job{std::move(settings),
                collect_fetched_games(app.platform_scans),
                failed_scan_names(app.platform_scans),
                std::move(sender),
                app.renames,
                app.import_running,
                std::move(prepared)};
  auto task = app.runtime->spawn_blocking(
      [job = std::move(job)]() mutable { return import_task(std::move(job)); });
  if (!wait) return {};
  Result<Status> ended = task.get();
  if (!ended) {
    // The task ended before its body ran (its body catches everything), so
    // nothing cleared the flag.
    app.import_running->store(false);
    return std::unexpected(std::move(ended.error()));
  }
  return *ended;
}

Status run_without_window(InstanceLock lock) {
  Result<std::unique_ptr<UiApp>> app = new_ui_app(lock);
  if (!app) return std::unexpected(std::move(app.error()));
  // Nothing of the users' file work depends on the scans, so it runs beside
  // them. Not when Steam is to be stopped: Steam may write the files as it
  // ends, and the import must read them after that.
  std::optional<std::future<Result<PreparedUsers>>> prepared;
  if (!(*app)->settings.steam.stop_steam) {
    prepared = (*app)->runtime->spawn_blocking(
        [steam = (*app)->settings.steam, folder = backups_folder_path(), when = std::chrono::system_clock::now()] {
          return prepare_users(steam, folder, when);
        });
  }
  // One line per half second while a scan runs, as before, but the wait
  // ends the moment the last scan does, not at the next half second.
  while (!all_finished((*app)->platform_scans)) {
    fmt::print("Finding games, trying again in 500ms\n");
    wait_for_scans((*app)->platform_scans, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
  }
  // A launcher that fails to scan keeps its shortcuts as they were; without
  // a window this line is the only word of why its games did not change.
  for (const PlatformScan& scan : (*app)->platform_scans) {
    scan.games_rx.inspect([&](const ScanState& state) {
      const auto* loaded = std::get_if<Loaded<ScanResult>>(&state);
      if (loaded && !loaded->result) {
        fmt::print(stderr, "Could not scan {}: {}\n", scan.name, loaded->result.error().plain());
      }
    });
  }
  return run_import(**app, true, std::move(prepared));
}

}  // namespace kelpo
