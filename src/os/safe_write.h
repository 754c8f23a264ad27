// The one way Kelpo writes a file: whole, or not at all.
//
// write_file_atomically writes the bytes into a temporary file in the target's
// folder (named ".<target name>.<unique>.tmp", so it never looks like
// artwork), flushes and syncs it, and renames it over the target. On any
// failure the temporary file is removed and the target is left exactly as it
// was. Missing folders are not created. Safe to call from any thread.
//
// Otherwise it behaves as rewriting the file in place would: a symbolic link
// at `target` stays a link and its final target gets the new bytes; a file
// the caller may not write (or a read-only file on Windows) is refused, not
// replaced; on POSIX an existing file keeps its permission bits and, where
// the caller may set it, its owner.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace kelpo::os {

// Which step failed. Create: the file could not be made at its place (the
// temporary file could not be created, the target may not be written, or the
// temporary file could not be renamed over it, as when a folder stands
// there). Write: writing or syncing the bytes failed. Callers that report
// the two differently (the shortcuts file) pick their message from it.
enum class WriteStage { Create, Write };

struct WriteError {
  WriteStage stage;
  std::error_code error;
};

struct WriteOptions {
  // Create the file readable and writable by its owner only (POSIX 0600);
  // for files that hold secrets, such as the API key in config.toml.
  bool owner_only = false;
  // Sync the folder after the rename, so the rename itself survives a crash.
  // A caller writing many files into one folder may leave this off and call
  // sync_folder once after the last of them; the file's own bytes are synced
  // either way.
  bool sync_folder = true;
};

std::expected<void, WriteError> write_file_atomically(const std::filesystem::path& target,
                                                      std::string_view bytes,
                                                      WriteOptions options = {});

// The name of the file that `file_name` is a temporary file of, when it has
// the form write_file_atomically gives them: ".{target}.{digits}-{digits}.tmp".
// nullopt for any other name.
std::optional<std::string_view> temp_file_target(std::string_view file_name);

// A program killed during a write leaves its temporary file behind, and
// nothing else ever removes it. These remove such leftovers, and nothing else:
// only regular files whose names have the form above, for targets Kelpo
// writes there. Call them only while nothing may be writing those targets
// (no other Kelpo holds the single-instance lock, and this one has not
// started its own writes). A folder that cannot be listed, or a file that
// cannot be removed, is left as it is.
//
// Beside `target`: where a write to it puts its temporary file, beside the
// final file when `target` is a symbolic link.
void remove_stale_temp_files_of(const std::filesystem::path& target);
// In `folder` (not its sub-folders), for every target name `written_here` accepts.
void remove_stale_temp_files_in(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view target)>& written_here);

// Makes the renames done in `folder` durable (POSIX: fsync of the folder).
// On Windows a rename is written through when it is made, and this does
// nothing. Returns the system's error when the folder cannot be opened or
// synced.
std::error_code sync_folder(const std::filesystem::path& folder);

}  // namespace kelpo::os
