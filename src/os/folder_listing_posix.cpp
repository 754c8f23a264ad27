/*
 * Lists a folder on POSIX with opendir and readdir, taking each entry's type from d_type so that
 * most entries cost no extra system call. One DIR* lives in handle_. open replaces any earlier
 * listing, next closes it at the end or on a read error, and moves hand it over and leave the
 * source empty.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "os/folder_listing.h"

namespace kelpo::os {

namespace {

DIR* as_dir(void* handle) { return static_cast<DIR*>(handle); }

EntryType type_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryType::link;
  if (S_ISDIR(mode)) return EntryType::folder;
  return EntryType::other;
}

}  // namespace

FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

FolderListing::~FolderListing() { close(); }

void FolderListing::close() {
  // handle_ is nulled before closedir runs, so a later close or the destructor never closes the
  // same DIR twice.
  if (handle_ != nullptr) ::closedir(as_dir(std::exchange(handle_, nullptr)));
}

std::error_code FolderListing::open(const std::filesystem::path& folder) {
  close();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {errno, std::generic_category()};
  handle_ = dir;
  return {};
}

std::optional<ListedEntry> FolderListing::next(std::error_code& error) {
  error.clear();
  if (handle_ == nullptr) return std::nullopt;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, zeroed first, tells the two
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(as_dir(handle_));
    if (entry == nullptr) {
      if (errno != 0) error.assign(errno, std::generic_category());
      // With handle_ null, every later call returns nothing at once.
      close();
      return std::nullopt;
    }
    // The view points into readdir's buffer, which the next readdir may overwrite.
    const NativeName name(entry->d_name);
    if (name == "." || name == "..") continue;
    switch (entry->d_type) {
      case DT_LNK:
        return ListedEntry{name, EntryType::link};
      case DT_DIR:
        return ListedEntry{name, EntryType::folder};
      case DT_UNKNOWN:
        break;
      default:
        return ListedEntry{name, EntryType::other};
    }
    // Some file systems leave the type to a separate question.
    struct stat status {};
    // Asked relative to the open folder without following links, so a link still reports as a
    // link, as with DT_LNK.
    if (::fstatat(::dirfd(as_dir(handle_)), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      error.assign(errno, std::generic_category());
      // The name is still returned, typed other, with error set.
      return ListedEntry{name, EntryType::other};
    }
    return ListedEntry{name, type_of_mode(status.st_mode)};
  }
}

}  // namespace kelpo::os
