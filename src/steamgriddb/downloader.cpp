#include "steamgriddb/downloader.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <source_location>
#include <string_view>

#include "core/text.h"
#include "os/safe_write.h"
#include "settings/config_paths.h"
#include "steamgriddb/cached_search.h"
#include "steamgriddb/download_plan.h"
#include "steamgriddb/image_download.h"
#include "steamgriddb/request_queue.h"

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

// Standard output and standard error keep the lines they always had (the
// path, and the detailed report). The window names the game and the kind
// instead of the file: in a narrow column a grid folder's path took several
// rows and told the user neither.
void report_failed_download(const DownloadJob& job, const Report& report, ErrorLines* errors,
                            std::source_location where = std::source_location::current()) {
  fmt::print("Error downloading {}: {}\n", path_text(job.target_path), report.plain());
  print_error_line(errors, fmt::format("[{}:{}] {}", where.file_name(), where.line(), report.detailed()),
                   failed_download_text(job, report));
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

// One pass of the run: every request of every user goes through one queue of
// kRequestsInFlight workers. A user's plan is read on a worker; its name
// lookups follow; once the last lookup answered, its listings are posted
// together, and each answered listing posts its downloads at once. The
// network so stays busy from the first search to the last image.
class ArtworkRun {
 public:
  ArtworkRun(const Settings& settings, CachedSearch& cache, const SteamGridDbClient& client,
             const ArtworkServers& servers, ErrorLines* errors)
      : settings_(settings), cache_(cache), client_(client), servers_(servers), errors_(errors),
        queue_(kRequestsInFlight) {}

  // Plans every user; returns once every listing has been answered, with the
  // jobs planned (some may be downloaded already, the rest are under way).
  std::vector<DownloadJob> plan(std::span<const ArtworkUser> users) {
    {
      std::lock_guard lock(mutex_);
      plans_left_ = users.size();
    }
    for (const ArtworkUser& user : users) queue_.post([this, &user] { start_user(user); });
    std::unique_lock lock(mutex_);
    planned_.wait(lock, [this] { return plans_left_ == 0; });
    return jobs_;
  }

  // Waits for the downloads, then makes the renames in each grid folder
  // durable, once per folder.
  void finish_downloads() {
    queue_.wait_until_idle();
    std::vector<std::filesystem::path> folders;
    {
      std::lock_guard lock(mutex_);
      folders.assign(written_folders_.begin(), written_folders_.end());
    }
    for (const std::filesystem::path& folder : folders) (void)os::sync_folder(folder);
  }

  // The downloads ended so far: written, and failed.
  ImageCounts counts() const { return ImageCounts{downloaded_.load(), failed_.load()}; }

 private:
  // One user's plan while its lookups and listings are under way.
  struct UserPlan {
    SteamUser user;
    std::shared_ptr<const std::vector<ShortcutRecord>> shortcuts;
    PlanStart start;
    std::mutex mutex;
    GameIds game_ids;
    std::size_t lookups_left = 0;
    std::vector<ListingRequest> listings;
    std::size_t listings_left = 0;
  };

  // The plan's count must go down however a step ends, or plan() would wait
  // for ever: a step that throws counts as one that found nothing.
  void start_user(const ArtworkUser& listed_user) {
    bool posted = false;
    try {
      posted = post_lookups(listed_user);
    } catch (...) {
      print_unexpected("planning the images of a user");
    }
    if (!posted) plan_finished();
  }

  void print_unexpected(std::string_view what) {
    print_error_line(errors_, fmt::format("Unexpected failure while {}", what));
  }

  // True when the user's lookups were posted; false when the plan ends here.
  bool post_lookups(const ArtworkUser& listed_user) {
    auto plan = std::make_shared<UserPlan>();
    plan->user = with_current_shortcuts_file(listed_user.user);
    plan->shortcuts = listed_user.shortcuts;
    if (!plan->shortcuts) {
      auto read = read_user_shortcuts(plan->user);
      if (!read) return false;
      plan->shortcuts = std::make_shared<const std::vector<ShortcutRecord>>(std::move(read->shortcuts));
    }
    auto start = start_user_plan(plan->user, *plan->shortcuts, settings_, errors_);
    if (!start) return false;
    plan->start = std::move(*start);
    plan->lookups_left = plan->start.considered.size();
    for (const ShortcutRecord* shortcut : plan->start.considered) {
      queue_.post([this, plan, shortcut] { look_up(plan, *shortcut); });
    }
    return true;
  }

  void look_up(const std::shared_ptr<UserPlan>& plan, const ShortcutRecord& shortcut) {
    std::optional<std::uint64_t> game_id;
    try {
      auto found = cache_.find_game_id(shortcut.app_id, shortcut.app_name);
      if (found && *found) game_id = **found;
    } catch (...) {
      print_unexpected("looking a game up");
    }
    {
      std::lock_guard lock(plan->mutex);
      const bool last = --plan->lookups_left == 0;
      try {
        if (game_id) plan->game_ids.insert_or_assign(shortcut.app_id, *game_id);
        if (last) {
          plan->listings = listing_requests(plan->start, *plan->shortcuts, plan->game_ids, settings_);
        }
      } catch (...) {
        print_unexpected("planning the listings of a user");
        if (last) plan->listings.clear();
      }
      if (!last) return;
      plan->listings_left = plan->listings.size();
    }
    if (plan->listings.empty()) return plan_finished();
    for (std::size_t i = 0; i < plan->listings.size(); ++i) {
      queue_.post([this, plan, i] { list(plan, i); });
    }
  }

  void list(const std::shared_ptr<UserPlan>& plan, std::size_t index) {
    try {
      std::vector<DownloadJob> made =
          answer_listing(plan->listings[index], plan->start, settings_, client_, servers_, errors_);
      std::lock_guard lock(mutex_);
      for (const DownloadJob& job : made) {
        jobs_.push_back(job);
        queue_.post([this, job] { download(job); });
      }
    } catch (...) {
      print_unexpected("listing images");
    }
    bool last = false;
    {
      std::lock_guard lock(plan->mutex);
      last = --plan->listings_left == 0;
    }
    if (last) plan_finished();
  }

  void download(const DownloadJob& job) {
    if (Status done = download_image(job, servers_.limits, pictures_, /*sync_folder=*/false); !done) {
      report_failed_download(job, done.error(), errors_);
      ++failed_;
      return;
    }
    ++downloaded_;
    std::lock_guard lock(mutex_);
    written_folders_.insert(job.target_path.parent_path());
  }

  void plan_finished() {
    std::lock_guard lock(mutex_);
    if (--plans_left_ == 0) planned_.notify_all();
  }

  const Settings& settings_;
  CachedSearch& cache_;
  const SteamGridDbClient& client_;
  const ArtworkServers& servers_;
  ErrorLines* errors_;
  std::mutex mutex_;
  std::condition_variable planned_;
  std::size_t plans_left_ = 0;
  std::vector<DownloadJob> jobs_;
  std::set<std::filesystem::path> written_folders_;
  std::atomic<std::uint64_t> downloaded_{0};
  std::atomic<std::uint64_t> failed_{0};
  PictureBudget pictures_;  // the checks of all downloads of the run
  RequestQueue queue_;  // last: its workers stop before the state they use goes
};

}  // namespace

std::string failed_download_text(const DownloadJob& job, const Report& report) {
  return fmt::format("Could not download the {} image for {}: {}", display_name(job.kind), job.app_name,
                     report.plain());
}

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

ImageCounts download_all_user_images(const Settings& settings, std::span<const ArtworkUser> users,
                                     ImportProgressSender* progress, const ArtworkServers& servers,
                                     ErrorLines* errors) {
  const std::optional<std::string>& key = settings.steamgrid_db.auth_key;
  if (!key) {
    fmt::print("Steamgrid DB Auth Key not found, please add one as described here:  {}\n",
               kApiKeyHelpAddress);
    return {};
  }
  fmt::print("Checking for game images\n");
  const auto started = std::chrono::steady_clock::now();
  const SteamGridDbClient client = SteamGridDbClient::new_client_from_key_ref(*key, servers);
  CachedSearch cache(client, cache_file_path());
  send(progress, progress::SearchingImages{});

  ArtworkRun run(settings, cache, client, servers, errors);
  const std::vector<DownloadJob> jobs = run.plan(users);
  if (jobs.empty()) {
    fmt::print("No images needed\n");
    std::fflush(stdout);
    return {};
  }
  send(progress, progress::DownloadingImages{jobs.size()});
  cache.save(errors);
  run.finish_downloads();
  fmt::print("Finished getting images in: {}\n",
             format_duration(std::chrono::steady_clock::now() - started));
  // Standard output to a file is fully buffered: without this, a log of the
  // window's runs shows that a run ended only once later lines fill the
  // buffer, or when the program exits.
  std::fflush(stdout);
  remove_empty_targets(jobs);
  return run.counts();
}

namespace {

std::vector<ArtworkUser> users_to_read(const std::vector<SteamUser>& users) {
  std::vector<ArtworkUser> listed;
  listed.reserve(users.size());
  for (const SteamUser& user : users) listed.push_back(ArtworkUser{user, nullptr});
  return listed;
}

}  // namespace

ImageCounts download_all_user_images(const Settings& settings, const std::vector<SteamUser>& users,
                                     ImportProgressSender* progress, const ArtworkServers& servers) {
  return download_all_user_images(settings, users_to_read(users), progress, servers);
}

ImageCounts download_images(const Settings& settings, const std::vector<SteamUser>& users,
                            ImportProgressSender* progress, const ArtworkServers& servers, ErrorLines* errors) {
  return download_images(settings, users_to_read(users), progress, servers, errors);
}

ImageCounts download_images(const Settings& settings, std::span<const ArtworkUser> users,
                            ImportProgressSender* progress, const ArtworkServers& servers, ErrorLines* errors) {
  if (!settings.steamgrid_db.enabled) return {};
  ImageCounts counts = download_all_user_images(settings, users, progress, servers, errors);
  if (settings.steamgrid_db.prefer_animated) {
    Settings any_type = settings;
    any_type.steamgrid_db.prefer_animated = false;
    const ImageCounts second = download_all_user_images(any_type, users, progress, servers, errors);
    counts.downloaded += second.downloaded;
    counts.failed += second.failed;
  }
  return counts;
}

}  // namespace kelpo
