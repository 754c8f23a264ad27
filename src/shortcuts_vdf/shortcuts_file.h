// Steam's shortcuts.vdf: the reader and the writer of a user's non-Steam
// shortcuts. The file is binary KeyValues: items of a type byte (00 map,
// 01 text, 02 32-bit little-endian number, 08 end of map, and the others of
// FieldKind), a NUL-terminated name and a value; a root map "shortcuts"
// holds one map per shortcut, named by position, each ending with a map
// "tags" of text items.
//
// The reader is tolerant (two root names, names in any case, unknown fields,
// fields after the tag map, any number of closing 0x08 bytes) but reads
// every value by its type, maps at any depth: an entry it takes is one that
// any binary KeyValues reader reads whole, and an entry it cannot take so
// (a type byte outside FieldKind, a tag map item that is not a text, a
// second item named "tags" in any case) fails the file. It never copies a
// text: the views it returns borrow the bytes they were read from, each
// with its entry's own bytes in `original`. It holds no recursion and
// allocates only in proportion to the input, so any byte string is either
// read or rejected with one of three error texts.
//
// The writer gives back what nobody changed: a shortcut whose original bytes
// still read as exactly its fields is written as those bytes, under its new
// position key, so Steam's spellings, the order of its fields, switches it
// left out and fields it gave twice all stay as they were. A file whose
// shortcuts are all unchanged and whose keys are 0, 1, 2 ... is written back
// byte for byte (its closing 0x08 bytes become exactly two). Every other
// shortcut, changed or new, is written in one fixed layout. There the writer
// drops U+0000 from every text and writes each ill-formed UTF-8 sequence as
// U+FFFD, so its output always reads back. Fields beyond the seventeen
// (Steam's "FlatpakAppID", "sortas", ...) that a view carries in
// `extra_fields`, maps and 64-bit numbers included, are written after
// "LastPlayTime" and before the tag map; a
// view made by make_shortcut has none, so its bytes are exactly Steam's
// seventeen fields in Steam's order.
//
// All functions are thread-safe; only write_shortcuts_file touches the disk.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/large_array_allocator.h"
#include "os/read_file.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

// The shortcuts read from one file. Their array comes from memory laid out
// for a fresh process to fill cheaply (see os/large_memory.h); it is a
// std::vector in every other way, and a span of views like any other.
using ShortcutViews = std::vector<ShortcutView, os::LargeArrayAllocator<ShortcutView>>;

// The shortcuts of a whole file, in file order, each borrowing its texts from
// `bytes` (so `bytes` must outlive the result). `order` is each entry's key as
// read, `original` the entry's bytes after its key and the root's spelling.
// Unknown fields of an entry, from before and after its tag map, are kept in
// file order in `extra_fields`, duplicates included, those of the kinds
// Kelpo only carries (maps, floats, colours, 64-bit numbers) as their bytes.
// A known field after the tag map that is not empty (or 0) wins over the one
// before it, the app id included; a known name holding a carried kind reads
// as the field missing.
//
// Fails with exactly one of:
// - a parse-error text naming the kind of failure (a missing 0x00 byte, or a
//   root name other than "shortcuts"/"Shortcuts") and the bytes from the
//   point of failure to the end of the file;
// - "Text is not valid UTF-8, the file may be corrupted: {}" with the
//   offending bytes, each ill-formed sequence shown as U+FFFD;
// - "Could not parse the shortcut starting {} bytes before the end of the
//   file, the file may be corrupted" when bytes other than 0x08 follow the
//   last entry that could be read.
std::expected<ShortcutViews, std::string> parse_shortcuts_file(std::string_view bytes);

// The bytes of a whole file: the root map, write_shortcut_entry of each
// shortcut with its position in the list, and the two closing 0x08 bytes.
// The root is spelled as in the file the first shortcut with original bytes
// came from ("Shortcuts" or "shortcuts"), else "shortcuts". An empty list
// gives the 13 bytes 00 "shortcuts" 00 08 08. Never fails.
std::string serialize_shortcuts_file(std::span<const ShortcutView> shortcuts);

// The same bytes into `out` (its contents replaced), which keeps its capacity
// from call to call: for a caller that writes many files.
void serialize_shortcuts_file(std::span<const ShortcutView> shortcuts, std::string& out);

// The same bytes into large memory, as write_shortcuts_file writes them: a
// big file's new buffer is faulted in 2 MiB at a time where the system
// allows (see os/large_memory.h).
void serialize_shortcuts_file(std::span<const ShortcutView> shortcuts, os::LargeBytes& out);

// The bytes of owned records, each seen through a view in turn (no list of
// views is made): what write_shortcuts_file writes.
void serialize_shortcuts_file(std::span<const ShortcutRecord> records, os::LargeBytes& out);

// The bytes of one shortcut map, from its key (the decimal `position`;
// `order` is ignored) to its closing 0x08. The body is the shortcut's
// original bytes when, read on their own, they read as exactly its fields
// (every field but `order`); else the fixed layout. There, extra fields whose
// name reads as one of the known fields ("appid", "app_id", "AppName", ... in
// any case) are left out, as they would override the real field when read
// back; so are a field named "tags" (in any case), which Steam could take
// for the tag map, and a carried value that is not whole (is_carried_value).
std::string write_shortcut_entry(std::size_t position, const ShortcutView& shortcut);

// Serialises the shortcuts and writes the file whole through
// os::write_file_atomically: on failure the file at `path` is left exactly as
// it was, and no missing folder is created. On success prints
// "Saved {} shortcuts". Fails with
// "Failed to create shortcuts file at {}: {}. Check that Steam is not running and you have write permissions to the Steam folder."
// or
// "Failed to write shortcuts to {}: {}. Check that Steam is not running and you have write permissions to the Steam folder."
// with the path text and the system's error text.
std::expected<void, std::string> write_shortcuts_file(std::span<const ShortcutRecord> records,
                                                      const std::filesystem::path& path);

// The same for views: a caller that changes a few shortcuts of a file it
// read writes the rest straight from the bytes they borrow.
std::expected<void, std::string> write_shortcuts_file(std::span<const ShortcutView> shortcuts,
                                                      const std::filesystem::path& path);

// write_shortcuts_file without the "Saved" line: for a caller that writes
// several files at once and prints their lines in its own order.
std::expected<void, std::string> save_shortcuts_file(std::span<const ShortcutView> shortcuts,
                                                     const std::filesystem::path& path);

}  // namespace kelpo
