// The bulk artwork download that every import runs: for every Steam user,
// find the artwork files the user's shortcuts lack, look the games up on
// SteamGridDB (or fall back to Steam's own artwork), and write the images into
// the user's grid folder.
//
// One blocking call; it never fails and reports through progress values and
// lines on standard output and standard error. At most 10 users are planned
// at once (each with at most 10 name lookups at once); downloads start only
// when every plan has finished, at most 10 at once, in list order.
//
// Call it on a background thread (the import task, the Images page's task).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/import_progress.h"
#include "settings/settings.h"
#include "steam/utils.h"
#include "steamgriddb_client/servers.h"

namespace kelpo {

// Users planned at once, and downloads under way at once.
inline constexpr std::size_t kConcurrentUsers = 10;
inline constexpr std::size_t kConcurrentDownloads = 10;

// Where the key hint sends the user: the page where a SteamGridDB account
// makes its API key.
inline constexpr std::string_view kApiKeyHelpAddress =
    "https://www.steamgriddb.com/profile/preferences/api";

// Nothing when SteamGridDB downloads are disabled. Otherwise one pass, and
// with prefer_animated a second pass without the animated filter that fills
// what the first left missing.
void download_images(const Settings& settings, const std::vector<SteamUser>& users,
                     ImportProgressSender* progress, const ArtworkServers& servers);

// One pass. Without an API key it prints where to get one and ends. Else it
// prints "Checking for game images", sends SearchingImages, plans every user;
// with no job it prints "No images needed" (cache.json is not written); else
// it sends DownloadingImages with the number of jobs, saves the search cache,
// downloads, prints "Finished getting images in: {}" and removes any target
// file smaller than 2 bytes.
void download_all_user_images(const Settings& settings, const std::vector<SteamUser>& users,
                              ImportProgressSender* progress, const ArtworkServers& servers);

// A duration as the timing line shows it: the largest unit of s, ms, µs, ns
// in which it is at least 1, with the fraction down to the nanosecond and no
// trailing zeros ("12.5s", "834.25ms", "3s", "0ns").
std::string format_duration(std::chrono::nanoseconds duration);

}  // namespace kelpo
