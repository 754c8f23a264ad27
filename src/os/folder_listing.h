// A folder's entries as the system lists them, one at a time: each entry's
// own name (no path is built) and its type as the listing reports it, links
// not followed. The standalone walk reads millions of entries and needs a
// path only for the few that can matter; std::filesystem builds one for
// every entry, and on Windows cannot tell a junction from a folder.
//
// POSIX: readdir, with an lstat only where the file system leaves the type
// unknown. Win32: FindFirstFileExW; a reparse point whose tag marks a name
// surrogate (junction, symbolic link, mount point) is a link. A listing is
// used on one thread; listings of different folders are independent.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace kelpo::os {

// An entry's name in the system's own form (UTF-8 bytes or UTF-16 units).
using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

enum class EntryType {
  link,    // a symbolic link, junction or other name surrogate, never followed
  folder,  // a real folder
  other,   // a file, or anything else that is neither
};

struct ListedEntry {
  NativeName name;  // valid until the next call to next()
  EntryType type = EntryType::other;
};

class FolderListing {
 public:
  FolderListing() = default;  // lists nothing
  FolderListing(FolderListing&& other) noexcept;
  FolderListing& operator=(FolderListing&& other) noexcept;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing();

  // Opens the listing of `folder`; on failure returns the system's error and
  // leaves the listing empty.
  std::error_code open(const std::filesystem::path& folder);

  // The next entry, "." and ".." left out; nothing at the end. `error` is
  // set, with the entry still returned, when the entry's type cannot be
  // read; it is set with nothing returned when the listing itself fails (its
  // position is then lost, and it lists nothing more).
  std::optional<ListedEntry> next(std::error_code& error);

 private:
  void close();
  void* handle_ = nullptr;  // DIR* or the find handle
#ifdef _WIN32
  struct FindData;
  FindData* data_ = nullptr;  // the entry the last find call filled
  bool pending_ = false;      // data_ holds an entry not yet returned
#endif
};

}  // namespace kelpo::os
