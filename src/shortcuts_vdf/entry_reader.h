// The reading of one shortcut entry of a shortcuts.vdf, shared by the file
// reader and by the writer, which reads an entry's original bytes again to
// learn whether they still hold the shortcut's fields.
//
// An entry is 0x00, its key, 0x00, then its body: a list of fields, the map
// 0x00 "tags" 0x00 of text items and its 0x08, a second field list, and
// 0x08. A field is a text (0x01), a number (0x02) or a value Kelpo carries
// (see FieldKind): every value is walked by its type, maps at any depth, so
// an entry read is whole to any binary KeyValues reader, and one holding
// anything else (another type byte, a tag map item that is not a text, a
// second item named "tags") is not read. Texts are checked to be UTF-8 as
// they are read; nothing is copied, the view borrows the bytes.
//
// A reader remembers the field names of the last entry it read and tries
// them first on the next one (see NameGuess); what an entry reads as never
// depends on what was read before it. Not thread-safe: one reader per
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shortcuts_vdf/field_names.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

// The type bytes of the binary KeyValues format, which the reader and the
// writer share.
namespace vdf_type {
inline constexpr char kMap = 0x00;
inline constexpr char kText = 0x01;
inline constexpr char kNumber = 0x02;
inline constexpr char kEnd = 0x08;
}  // namespace vdf_type

enum class EntryStep {
  Read,     // the entry was read; `pos` is past its closing 0x08
  NoMatch,  // no entry starts at `pos`; it is left where it was
  BadUtf8,  // a text is not UTF-8 (bad_text() holds it); the parse fails
};

class EntryReader {
 public:
  explicit EntryReader(std::string_view bytes) : bytes_(bytes) {}

  // Reads `bytes` from now on, keeping what the reader learned of the
  // field names before (see NameGuess): for a caller that reads entries of
  // many buffers, such as the writer checking each entry's original bytes.
  void rebind(std::string_view bytes) {
    bytes_ = bytes;
    bad_ = {};
    reached_end_ = false;
  }

  // Reads 0x00, the key into `view.order`, 0x00 and the body. `view` must be
  // empty (as default-constructed); `view.original` is left to the caller.
  EntryStep read_entry(std::size_t& pos, ShortcutView& view);

  // Reads an entry's body (after its key) into `view`, as read_entry does.
  EntryStep read_body(std::size_t& pos, ShortcutView& view);

  // The text that was not UTF-8, after BadUtf8.
  std::string_view bad_text() const { return bad_; }

  // True once any step looked for a byte and found the end of the bytes
  // instead (a tag cut short, a missing 0x00). An entry read so could read
  // otherwise with more bytes after it.
  bool reached_end() const { return reached_end_; }

 private:
  // Defined (and only used) in entry_reader.cpp, where it is forced inline:
  // it runs for every text of a file.
  inline EntryStep read_text(std::size_t& pos, std::string_view& text, bool check_utf8);
  struct FieldTable;
  // `guess`: whether to compare names with those of the last entry's
  // first field list (and learn this one's).
  EntryStep read_field_list(std::size_t& pos, FieldTable& table, ExtraFieldViews& extras,
                            bool guess);
  EntryStep read_tags(std::size_t& pos, TagViews& tags);
  EntryStep read_carried_field(std::size_t& pos, FieldTable& table, ExtraFieldViews& extras);
  EntryStep read_map_items(std::size_t& pos);
  EntryStep read_fixed_size(std::size_t size, std::size_t& pos);
  bool starts_tag_map(std::size_t pos) const;
  friend bool is_carried_value(FieldKind kind, std::string_view bytes);

  // The name, 0x00 included, and field of the n-th field of the last entry
  // read. Entries of one file almost always list their fields in one order,
  // so the n-th name of the next entry is first compared with it whole: a
  // match costs a couple of vector compares and a branch the processor
  // predicts, instead of a search for the name's end and a lookup by length,
  // whose branches it mispredicts as lengths change from field to field.
  struct NameGuess {
    alignas(16) char bytes[32];  // the name and its 0x00, then zeros
    std::uint32_t first_mask;    // which of the first 16 bytes must match
    std::uint32_t second_mask;   // which of the next 16 bytes must match
    std::uint8_t length;         // of the name, without its 0x00
    FieldKey key;
  };
  static constexpr std::size_t kGuessedFields = 24;
  inline bool guess_name(std::size_t name_pos, std::size_t index, std::string_view& name,
                  FieldKey& key) const;
  void learn_name(std::size_t index, std::string_view name, FieldKey key);

  std::string_view bytes_;
  std::string_view bad_;
  bool reached_end_ = false;
  std::size_t guessed_count_ = 0;
  NameGuess guesses_[kGuessedFields];
};

// Whether `bytes` are exactly one value of a carried kind (Map, Float,
// Color, Uint64, Int64) as the reader takes it: four or eight bytes, or a
// map's items, every text UTF-8, and its closing 0x08. False for any other
// kind. For the writer, which writes only such values.
bool is_carried_value(FieldKind kind, std::string_view bytes);

}  // namespace kelpo
