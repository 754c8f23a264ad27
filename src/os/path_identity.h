// What the file system says a path is, beyond what std::filesystem reports
// the same way on every system: the path's canonical form, and whether an
// entry of a folder listing is a link.
//
// On Windows the C runtime beneath the standard library reports a junction
// or a folder link as a plain folder and leaves the letter case of a path as
// written; these queries ask the system itself. Pure and thread-safe.
#pragma once

#include <filesystem>
#include <system_error>

namespace kelpo::os {

// The fully resolved absolute path of an existing file or folder, every link
// followed, as the file system spells it (on Windows also in the letter case
// stored on disk, so "d:\games\" and "D:\Games" give one path). Sets `error`
// and returns an empty path when the path cannot be resolved, or holds a NUL
// (the system would resolve only the part before it).
std::filesystem::path canonical_path(const std::filesystem::path& path, std::error_code& error);

// True when the listed entry is itself a symbolic link, or on Windows a
// junction or another reparse point whose tag marks a name surrogate; the
// link is not followed. Sets `error` (and returns false) when the entry's own
// type cannot be read.
bool is_link_entry(const std::filesystem::directory_entry& entry, std::error_code& error);

#ifdef _WIN32
// The decision of is_link_entry on Windows, from an entry's attributes and
// reparse tag as a folder listing reports them: a reparse point whose tag
// marks a name surrogate (a junction, a symbolic link, a mount point) is a
// link; other reparse points (cloud placeholders, deduplicated files) are
// the real file or folder.
bool is_link_attributes(unsigned long attributes, unsigned long reparse_tag);
#endif

}  // namespace kelpo::os
