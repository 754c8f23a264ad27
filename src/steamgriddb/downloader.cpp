#include "steamgriddb/downloader.h"

#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <source_location>

#include "core/runtime.h"
#include "core/text.h"
#include "settings/config_paths.h"
#include "steamgriddb/cached_search.h"
#include "steamgriddb/download_plan.h"
#include "steamgriddb/image_download.h"

namespace kelpo {
namespace {

void send(ImportProgressSender* progress, ImportProgress value) {
  // Nobody may be listening any more; the run goes on regardless.
  if (progress) (void)progress->send(std::move(value));
}

// The users come from before the synchronisation, which may have written a
// user's first shortcuts file since: read that file rather than taking the
// user for one without shortcuts.
SteamUser with_current_shortcuts_file(SteamUser user) {
  if (!user.shortcuts_file) {
    std::filesystem::path file = user.user_folder / "config" / "shortcuts.vdf";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) user.shortcuts_file = std::move(file);
  }
  return user;
}

// Plans every user, at most 10 at once; the lists are joined in the order the
// plans finish.
std::vector<DownloadJob> plan_all_users(const Settings& settings,
                                        const std::vector<SteamUser>& users, CachedSearch& cache,
                                        const SteamGridDbClient& client,
                                        const ArtworkServers& servers) {
  std::vector<DownloadJob> jobs;
  std::mutex mutex;
  for_each_bounded(users.size(), kConcurrentUsers, [&](std::size_t i) {
    auto shortcuts = read_user_shortcuts(with_current_shortcuts_file(users[i]));
    if (!shortcuts) return;
    std::vector<DownloadJob> planned = collect_downloads_for_user(
        users[i], shortcuts->shortcuts, settings, cache, client, servers);
    std::lock_guard lock(mutex);
    std::move(planned.begin(), planned.end(), std::back_inserter(jobs));
  });
  return jobs;
}

void report_failed_download(const DownloadJob& job, const Report& report,
                            std::source_location where = std::source_location::current()) {
  fmt::print("Error downloading {}: {}\n", path_text(job.target_path), report.plain());
  fmt::print(stderr, "[{}:{}] {}\n", where.file_name(), where.line(), report.detailed());
}

// Failed downloads leave nothing behind already; this also clears a reply
// too short to be an image.
void remove_empty_targets(const std::vector<DownloadJob>& jobs) {
  for (const DownloadJob& job : jobs) {
    std::error_code error;
    const auto size = std::filesystem::file_size(job.target_path, error);
    if (error || size < 2) std::filesystem::remove(job.target_path, error);
  }
}

}  // namespace

std::string format_duration(std::chrono::nanoseconds duration) {
  struct Unit {
    std::int64_t nanoseconds;
    std::string_view name;
  };
  static constexpr Unit kUnits[] = {
      {1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "\u00b5s"}, {1, "ns"}};
  const std::int64_t total = std::max<std::int64_t>(0, duration.count());
  for (const Unit& unit : kUnits) {
    if (total < unit.nanoseconds && unit.nanoseconds != 1) continue;
    const std::int64_t whole = total / unit.nanoseconds;
    std::int64_t rest = total % unit.nanoseconds;
    if (rest == 0) return fmt::format("{}{}", whole, unit.name);
    int digits = 0;
    for (std::int64_t n = unit.nanoseconds; n > 1; n /= 10) ++digits;
    std::string fraction = fmt::format("{:0{}}", rest, digits);
    while (fraction.ends_with('0')) fraction.pop_back();
    return fmt::format("{}.{}{}", whole, fraction, unit.name);
  }
  return "0ns";
}

void download_all_user_images(const Settings& settings, const std::vector<SteamUser>& users,
                              ImportProgressSender* progress, const ArtworkServers& servers) {
  const std::optional<std::string>& key = settings.steamgrid_db.auth_key;
  if (!key) {
    fmt::print("Steamgrid DB Auth Key not found, please add one as described here:  {}\n",
               kApiKeyHelpAddress);
    return;
  }
  fmt::print("Checking for game images\n");
  const auto started = std::chrono::steady_clock::now();
  const SteamGridDbClient client = SteamGridDbClient::new_client_from_key_ref(*key, servers);
  CachedSearch cache(client, cache_file_path());
  send(progress, progress::SearchingImages{});

  const std::vector<DownloadJob> jobs = plan_all_users(settings, users, cache, client, servers);
  if (jobs.empty()) {
    fmt::print("No images needed\n");
    return;
  }
  send(progress, progress::DownloadingImages{jobs.size()});
  cache.save();

  for_each_bounded(jobs.size(), kConcurrentDownloads, [&](std::size_t i) {
    if (Status done = download_image(jobs[i], servers.limits); !done) {
      report_failed_download(jobs[i], done.error());
    }
  });
  fmt::print("Finished getting images in: {}\n",
             format_duration(std::chrono::steady_clock::now() - started));
  remove_empty_targets(jobs);
}

void download_images(const Settings& settings, const std::vector<SteamUser>& users,
                     ImportProgressSender* progress, const ArtworkServers& servers) {
  if (!settings.steamgrid_db.enabled) return;
  download_all_user_images(settings, users, progress, servers);
  if (settings.steamgrid_db.prefer_animated) {
    Settings any_type = settings;
    any_type.steamgrid_db.prefer_animated = false;
    download_all_user_images(any_type, users, progress, servers);
  }
}

}  // namespace kelpo
