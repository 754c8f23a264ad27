// ImportProgress: the value of an import's (or an artwork run's) progress
// channel. The task sends it through a WatchSender; the window shows the
// latest value beside the import button.
//
// Idle, Done and Error are resting values; the others mean that a run is
// under way.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/watch_channel.h"

namespace kelpo {

// What an artwork run did: the images it wrote and the downloads that
// failed, over all of its passes.
struct ImageCounts {
  std::uint64_t downloaded = 0;
  std::uint64_t failed = 0;
  bool operator==(const ImageCounts&) const = default;
};

namespace progress {

// Nothing has happened yet on this channel.
struct Idle {
  bool operator==(const Idle&) const = default;
};
// An import is about to start.
struct Starting {
  bool operator==(const Starting&) const = default;
};
// The synchronisation knows how many shortcuts it imports.
struct FoundGames {
  std::uint64_t count = 0;
  bool operator==(const FoundGames&) const = default;
};
// The artwork run is matching shortcuts to SteamGridDB games.
struct SearchingImages {
  bool operator==(const SearchingImages&) const = default;
};
// The artwork run is downloading this many images.
struct DownloadingImages {
  std::uint64_t count = 0;
  bool operator==(const DownloadingImages&) const = default;
};
// The import or the artwork run has finished. A run that finished with some
// of its work failed (collections not written, an image not saved) carries
// the lines it wrote on standard error, for the window to show.
struct Done {
  std::vector<std::string> error_lines;
  std::size_t more_error_lines = 0;  // printed beyond those kept
  ImageCounts images;                // what its artwork downloads did
  bool operator==(const Done&) const = default;
};
// The import failed, or writing one user's shortcuts file failed.
struct Error {
  std::string text;
  bool operator==(const Error&) const = default;
};

}  // namespace progress

using ImportProgress =
    std::variant<progress::Idle, progress::Starting, progress::FoundGames,
                 progress::SearchingImages, progress::DownloadingImages, progress::Done,
                 progress::Error>;

using ImportProgressSender = WatchSender<ImportProgress>;
using ImportProgressReceiver = WatchReceiver<ImportProgress>;

// True for Starting, FoundGames, SearchingImages and DownloadingImages: a run
// is under way and no new one may start.
inline bool is_running(const ImportProgress& value) {
  return std::holds_alternative<progress::Starting>(value) ||
         std::holds_alternative<progress::FoundGames>(value) ||
         std::holds_alternative<progress::SearchingImages>(value) ||
         std::holds_alternative<progress::DownloadingImages>(value);
}

}  // namespace kelpo
