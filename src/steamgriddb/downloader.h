// The bulk artwork download that every import runs: for every Steam user,
// find the artwork files the user's shortcuts lack, look the games up on
// SteamGridDB (or fall back to Steam's own artwork), and write the images into
// the user's grid folder.
//
// One blocking call; it never fails and reports through progress values and
// lines on standard output and standard error. All of a pass's requests (name
// searches, listings, images) share 10 places: a user's listings go out
// together once its names are looked up, and the images of a listing start
// as soon as it is answered, while other listings are still under way. Each
// place keeps its connections open from one request to the next. Image files
// are synced as they are written; each grid folder once at the end.
//
// Call it on a background thread (the import task, the Images page's task).
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error_lines.h"
#include "core/import_progress.h"
#include "core/report.h"
#include "settings/settings.h"
#include "steam/utils.h"
#include "steamgriddb/download_jobs.h"
#include "steamgriddb_client/servers.h"

namespace kelpo {

// Requests of a pass under way at once, of every kind together.
inline constexpr std::size_t kRequestsInFlight = 10;

// Where the key hint sends the user: the page where a SteamGridDB account
// makes its API key.
inline constexpr std::string_view kApiKeyHelpAddress =
    "https://www.steamgriddb.com/profile/preferences/api";

// A user, with their shortcuts when the caller holds them already (the
// import, which has just written them); without them the run reads the
// user's file.
struct ArtworkUser {
  SteamUser user;
  std::shared_ptr<const std::vector<ShortcutRecord>> shortcuts;
};

// Nothing when SteamGridDB downloads are disabled. Otherwise one pass, and
// with prefer_animated a second pass without the animated filter that fills
// what the first left missing. Returns the images written and the downloads
// that failed, of both passes.
ImageCounts download_images(const Settings& settings, const std::vector<SteamUser>& users,
                            ImportProgressSender* progress, const ArtworkServers& servers,
                            ErrorLines* errors = nullptr);
ImageCounts download_images(const Settings& settings, std::span<const ArtworkUser> users,
                            ImportProgressSender* progress, const ArtworkServers& servers,
                            ErrorLines* errors = nullptr);

// One pass. Without an API key it prints where to get one and ends. Else it
// prints "Checking for game images", sends SearchingImages, plans every user;
// with no job it prints "No images needed" (cache.json is not written); else
// it sends DownloadingImages with the number of jobs once every listing has
// been answered, saves the search cache, waits for the downloads, prints
// "Finished getting images in: {}" (flushed at once) and removes any target
// file smaller than 2 bytes. A failed download or step is a line on
// standard error, through `errors` (see print_error_line). A failed download
// prints "Error downloading {path}: {reason}" on standard output, and
// `errors` keeps it as "Could not download the {kind} image for {app name}:
// {reason}" (the path stays on standard output). Returns the images written
// and the downloads that failed.
ImageCounts download_all_user_images(const Settings& settings, const std::vector<SteamUser>& users,
                                     ImportProgressSender* progress, const ArtworkServers& servers);
ImageCounts download_all_user_images(const Settings& settings, std::span<const ArtworkUser> users,
                                     ImportProgressSender* progress, const ArtworkServers& servers,
                                     ErrorLines* errors = nullptr);

// The failure of a job's download as the window shows it, in a user's words:
// "Could not download the {kind's display name} image for {app name}: {reason}".
std::string failed_download_text(const DownloadJob& job, const Report& report);

// A duration as the timing line shows it: the largest unit of s, ms, µs, ns
// in which it is at least 1, with the fraction down to the nanosecond and no
// trailing zeros ("12.5s", "834.25ms", "3s", "0ns").
std::string format_duration(std::chrono::nanoseconds duration);

}  // namespace kelpo
