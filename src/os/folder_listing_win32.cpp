/*
 * Lists a folder on Windows with FindFirstFileExW and FindNextFileW. A reparse point whose tag
 * marks a name surrogate is reported as a link through is_link_attributes. The call that opens the
 * listing already fills in the first entry, so pending_ marks that data_ holds an entry next must
 * return before it asks for another. data_ is allocated on the first open and reused by later
 * opens. close ends only the find handle; the destructor and move assignment free data_.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <utility>

#include "os/folder_listing.h"
#include "os/path_identity.h"
#include "os/win32_text.h"

namespace kelpo::os {

struct FolderListing::FindData {
  WIN32_FIND_DATAW data;
};

FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      pending_(std::exchange(other.pending_, false)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    close();
    // This listing's own buffer is freed before it takes the other's, or it would leak.
    delete data_;
    handle_ = std::exchange(other.handle_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

FolderListing::~FolderListing() {
  close();
  delete data_;
}

void FolderListing::close() {
  if (handle_ != nullptr) FindClose(std::exchange(handle_, nullptr));
  pending_ = false;
}

std::error_code FolderListing::open(const std::filesystem::path& folder) {
  close();
  if (data_ == nullptr) data_ = new FindData{};
  std::wstring pattern = folder.native();
  // The separator is added only when missing, so "C:\games" and "C:\games\" both become
  // "C:\games\*".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  // The basic form leaves out the short 8.3 names, which nothing here reads.
  const HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data_->data, FindExSearchNameMatch,
                                        nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) {
    const std::error_code error = win32::last_error();
    // A drive root with nothing in it lists no "." either: an empty folder.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // Only ERROR_FILE_NOT_FOUND on a path that is a folder counts as empty; handle_ stays null, so
    // next returns nothing.
    if (error.value() == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {};
    }
    return error;
  }
  handle_ = found;
  // The first entry is already in data_ and is returned by the first next.
  pending_ = true;
  return {};
}

std::optional<ListedEntry> FolderListing::next(std::error_code& error) {
  error.clear();
  while (handle_ != nullptr) {
    if (!pending_) {
      // This overwrites data_, so the name view returned earlier is no longer valid.
      if (!FindNextFileW(handle_, &data_->data)) {
        // ERROR_NO_MORE_FILES is the normal end and leaves error clear.
        if (GetLastError() != ERROR_NO_MORE_FILES) error = win32::last_error();
        close();
        return std::nullopt;
      }
    }
    // Cleared before the dot check, so a skipped "." or ".." leads to a fresh FindNextFileW on the
    // next pass.
    pending_ = false;
    const WIN32_FIND_DATAW& data = data_->data;
    const NativeName name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    // Checked before the folder bit, because a junction also carries FILE_ATTRIBUTE_DIRECTORY and
    // would otherwise be listed as a folder.
    if (is_link_attributes(data.dwFileAttributes, data.dwReserved0)) return ListedEntry{name, EntryType::link};
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ListedEntry{name, EntryType::folder};
    return ListedEntry{name, EntryType::other};
  }
  return std::nullopt;
}

}  // namespace kelpo::os
