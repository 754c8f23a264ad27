// One non-Steam shortcut of Steam's shortcuts.vdf, in two forms.
//
// ShortcutView borrows its texts from a buffer (the bytes of a file being
// parsed, or a ShortcutRecord being written) and never outlives it.
// ShortcutRecord owns its texts; it is the form the rest of Kelpo holds,
// copies and passes between threads. Fields are in file order.
//
// The app id is Steam's 32-bit key of a shortcut: CRC-32 of the exe text
// followed by the app name, with the top bit set. Artwork file names, left-out
// games, renames and collections are keyed by it.
//
// A shortcut read from a file also keeps the bytes its entry had there
// (`original`), so that the writer can give back an entry nobody changed
// exactly as the user's file held it: Steam's own spellings ("OpenVR"), fields
// after the tag map, switches the file left out. Copies keep them; a shortcut
// made by make_shortcut has none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shortcuts_vdf/inline_list.h"

namespace kelpo {

// Kind of a field in the binary file: the type byte that precedes it. Kelpo
// reads texts and numbers. It carries, as their bytes, the other values of
// binary KeyValues that every reader takes with one size: a map (any items,
// at any depth, then 0x08), a 32-bit float, a colour (four bytes) and the
// unsigned and signed 64-bit numbers. A pointer (0x04) is no value a file
// can mean, and readers differ on a wide text (0x05), so a file holding one
// is not read at all.
enum class FieldKind : std::uint8_t {
  Map = 0x00,
  Text = 0x01,
  Number = 0x02,
  Float = 0x03,
  Color = 0x06,
  Uint64 = 0x07,
  Int64 = 0x0A,
};

// A field Steam (or another tool) added beyond the seventeen Kelpo knows,
// such as "FlatpakAppID" or "sortas". Kept so that rewriting a file never
// drops it.
struct ExtraFieldView {
  std::string_view name;
  FieldKind kind = FieldKind::Text;
  // When kind == Text, the text. For a carried kind, the value's bytes as
  // the file held them: a map's items and its closing 0x08, or the four or
  // eight bytes of a number; a carried value that is not whole is not
  // written.
  std::string_view text;
  std::uint32_t number = 0;    // when kind == Number
};

struct ExtraField {
  std::string name;
  FieldKind kind = FieldKind::Text;
  std::string text;
  std::uint32_t number = 0;
  bool operator==(const ExtraField&) const = default;
};

// The bytes of one entry as a file held them, from the byte after the entry's
// key to its closing 0x08, and the spelling of that file's root map. Empty for
// a shortcut that was not read from a file. The writer decides by itself
// whether they still hold the shortcut's fields (see write_shortcut_entry), so
// callers never need to clear them after a change.
struct OriginalEntryView {
  std::string_view bytes;
  bool capitalised_root = false;  // the root map was named "Shortcuts"
};

struct OriginalEntry {
  std::string bytes;
  bool capitalised_root = false;

  // How a record was stored is not part of its value: two records with the
  // same fields are equal whichever file (if any) they came from.
  bool operator==(const OriginalEntry&) const { return true; }
};

// Tags and extra fields of a parsed entry live inside the view in the common
// case (see inline_list.h).
using TagViews = InlineList<std::string_view, 4>;
using ExtraFieldViews = InlineList<ExtraFieldView, 1>;

struct ShortcutView {
  std::string_view order;
  std::uint32_t app_id = 0;
  std::string_view app_name;
  std::string_view exe;
  std::string_view start_dir;
  std::string_view icon;
  std::string_view shortcut_path;
  std::string_view launch_options;
  bool is_hidden = false;
  bool allow_desktop_config = false;
  bool allow_overlay = false;
  std::uint32_t open_vr = 0;
  std::uint32_t devkit = 0;
  std::string_view devkit_game_id;
  std::uint32_t devkit_override_app_id = 0;
  std::uint32_t last_play_time = 0;
  TagViews tags;
  // Fields read from a file beyond the seventeen, in file order. Written
  // after LastPlayTime and before the tag map. Empty for made shortcuts.
  ExtraFieldViews extra_fields;
  OriginalEntryView original;
};

struct ShortcutRecord {
  std::string order;
  std::uint32_t app_id = 0;
  std::string app_name;
  std::string exe;
  std::string start_dir;
  std::string icon;
  std::string shortcut_path;
  std::string launch_options;
  bool is_hidden = false;
  bool allow_desktop_config = false;
  bool allow_overlay = false;
  std::uint32_t open_vr = 0;
  std::uint32_t devkit = 0;
  std::string devkit_game_id;
  std::uint32_t devkit_override_app_id = 0;
  std::uint32_t last_play_time = 0;
  std::vector<std::string> tags;
  std::vector<ExtraField> extra_fields;
  OriginalEntry original;

  bool operator==(const ShortcutRecord&) const = default;
};

// CRC-32 (zlib's) of exe followed by app_name, OR 0x80000000. Never fails.
std::uint32_t calculate_app_id(std::string_view exe, std::string_view app_name);

// calculate_app_id of the shortcut's current exe and app name.
std::uint32_t shortcut_app_id(const ShortcutView& shortcut);
std::uint32_t shortcut_app_id(const ShortcutRecord& shortcut);

// A new shortcut borrowing the seven texts, with Steam's defaults: not hidden,
// desktop config and overlay allowed, numbers 0, no devkit id, no tags, and
// the app id computed from exe and app_name. Platforms pass "0" as order and
// an empty shortcut path.
ShortcutView make_shortcut(std::string_view order, std::string_view app_name,
                           std::string_view exe, std::string_view start_dir,
                           std::string_view icon, std::string_view shortcut_path,
                           std::string_view launch_options);

// Owned copy of every text, tag and extra field of a view, and of its
// original bytes.
ShortcutRecord to_shortcut_record(const ShortcutView& view);

// A view borrowing the record's strings (original bytes included); valid
// while the record lives and is not changed.
ShortcutView as_shortcut_view(const ShortcutRecord& record);

// A deep copy (records are values; this names the intent at call sites).
ShortcutRecord clone_shortcut_record(const ShortcutRecord& record);

}  // namespace kelpo
