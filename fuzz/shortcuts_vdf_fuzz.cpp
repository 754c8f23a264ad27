// libFuzzer target for parse_shortcuts_file (built by scripts/fuzz.sh).
//
// Beyond "no crash, no sanitizer report", it checks the reader's and the
// writer's promises on every input:
// - a failed parse returns one of the reader's three error texts;
// - every text of a parsed view lies inside the input (nothing is copied);
// - a parsed file written back reads back to the same shortcuts (order
//   becomes the position), and writing that again gives the same bytes;
// - an entry is written as its original bytes exactly when those bytes, with
//   anything after them, read as the same shortcut; so a file of such
//   entries keyed 0, 1, 2 ... and closed by 08 08 is written back unchanged;
// - a strict binary KeyValues reader, written apart from Kelpo's reader
//   (tests/support/keyvalues_tree.h), reads every entry of an accepted file
//   whole; after a write that adds a shortcut it reads every entry exactly
//   as before and the added one after them; after a write that changes every
//   entry it finds each entry's items under unknown names as before;
// - the writer's output reads back, and a strict reader reads it whole, even
//   when every text of a record, its carried values and its original bytes
//   are the raw input (U+0000, 0x08, ill-formed UTF-8 ...).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/keyvalues_tree.h"
#include "shortcuts_vdf/field_names.h"
#include "shortcuts_vdf/shortcuts_file.h"

namespace {
using namespace kelpo;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

bool inside(std::string_view text, std::string_view buffer) {
  if (text.empty()) return true;
  return text.data() >= buffer.data() && text.data() + text.size() <= buffer.data() + buffer.size();
}

void check_borrowed(const ShortcutView& v, std::string_view bytes) {
  for (std::string_view text : {v.order, v.app_name, v.exe, v.start_dir, v.icon, v.shortcut_path,
                                v.launch_options, v.devkit_game_id}) {
    check(inside(text, bytes), "a text of a view lies outside the input");
  }
  for (std::string_view tag : v.tags) check(inside(tag, bytes), "a tag lies outside the input");
  for (const ExtraFieldView& field : v.extra_fields) {
    check(inside(field.name, bytes) && inside(field.text, bytes),
          "an extra field lies outside the input");
  }
  check(inside(v.original.bytes, bytes), "the original bytes lie outside the input");
}

ShortcutRecord without_order(const ShortcutView& view) {
  ShortcutRecord record = to_shortcut_record(view);
  record.order.clear();
  return record;
}

std::string key_of(std::size_t position) {
  std::string key(1, '\0');
  key += std::to_string(position);
  key += '\0';
  return key;
}

// Whether the entry's original bytes read as the same shortcut wherever they
// stand: here followed by another entry, whose 0x00 bytes a reading that ran
// on past the original bytes would take in.
bool original_holds_anywhere(const ShortcutView& view) {
  if (view.original.bytes.empty()) return false;
  const std::string file = std::string("\0shortcuts\0", 11) + key_of(0) +
                           std::string(view.original.bytes) + key_of(1) +
                           std::string("\0tags\0\x08\x08\x08\x08", 10);
  auto read = parse_shortcuts_file(file);
  return read.has_value() && read->size() == 2 && (*read)[0].original.bytes == view.original.bytes &&
         without_order((*read)[0]) == without_order(view);
}

void check_original_bytes(std::span<const ShortcutView> parsed, std::string_view bytes,
                          std::string_view written) {
  std::string framed(bytes.substr(0, 11));
  bool all_kept = true;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const std::string kept = key_of(i) + std::string(parsed[i].original.bytes);
    const bool holds = original_holds_anywhere(parsed[i]);
    check((write_shortcut_entry(i, parsed[i]) == kept) == holds,
          "original bytes written though they do not hold the shortcut, or not though they do");
    all_kept = all_kept && holds;
    framed += kept;
  }
  framed += "\x08\x08";
  if (!parsed.empty() && all_kept && framed == bytes) check(written == bytes, "an unchanged file was not written back");
}

bool is_one_of_the_error_texts(std::string_view error) {
  return error.starts_with("Could not parse the shortcuts file (") ||
         error.starts_with("Text is not valid UTF-8, the file may be corrupted: ") ||
         (error.starts_with("Could not parse the shortcut starting ") &&
          error.ends_with(" bytes before the end of the file, the file may be corrupted"));
}

void check_round_trip(std::span<const ShortcutView> parsed, std::string_view bytes) {
  const std::string written = serialize_shortcuts_file(parsed);
  check_original_bytes(parsed, bytes, written);
  auto again = parse_shortcuts_file(written);
  check(again.has_value(), "the writer's output of a parsed file does not read back");
  check(again->size() == parsed.size(), "the number of shortcuts changed in a round trip");
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    ShortcutRecord expected = to_shortcut_record(parsed[i]);
    expected.order = std::to_string(i);
    check(to_shortcut_record((*again)[i]) == expected, "a shortcut changed in a round trip");
  }
  check(serialize_shortcuts_file(*again) == written, "writing a second time changed the bytes");
}

using testing::KeyValue;

// The entries of an accepted file as a strict reader reads them. The reader
// takes a file whose root map is not closed, so one 0x08 is added to close
// it; every byte after the entries is 0x08, so the walk ends at the first.
std::vector<KeyValue> strict_entries_of_input(std::string_view bytes) {
  const std::string closed = std::string(bytes) + '\x08';
  std::size_t pos = 11;  // 00 "shortcuts" 00
  auto entries = testing::read_map_items(closed, pos);
  check(entries.has_value(), "a strict reader cannot read the entries of an accepted file");
  return *entries;
}

// The entries of a written file: a strict reader reads it whole, one root
// map and nothing after its end.
std::vector<KeyValue> strict_entries_of_output(std::string_view written) {
  auto items = testing::read_keyvalues_file(written);
  check(items.has_value(), "a strict reader cannot read the written file");
  check(items->size() == 1 && items->front().type == 0 &&
            (items->front().name == "shortcuts" || items->front().name == "Shortcuts"),
        "the written file is not one root map");
  return items->front().items;
}

// An entry's items under names Kelpo does not read: what it keeps as extra
// fields, carried values included.
std::vector<KeyValue> unknown_items(const KeyValue& entry) {
  std::vector<KeyValue> items;
  for (const KeyValue& item : entry.items) {
    const bool tag_map = item.type == 0 && item.name == "tags";
    if (!tag_map && field_key(item.name) == FieldKey::Unknown) items.push_back(item);
  }
  return items;
}

void check_strict_reader(std::span<const ShortcutView> parsed, std::string_view bytes) {
  const std::vector<KeyValue> before = strict_entries_of_input(bytes);
  check(before.size() == parsed.size(), "a strict reader finds another number of entries");

  // An import: the file's shortcuts as they were, one added.
  std::vector<ShortcutView> imported(parsed.begin(), parsed.end());
  imported.push_back(make_shortcut("0", "New", "\"C:\\new.exe\"", "", "", "", ""));
  const std::vector<KeyValue> after = strict_entries_of_output(serialize_shortcuts_file(imported));
  check(after.size() == before.size() + 1,
        "a strict reader finds another number of entries after a write");
  for (std::size_t i = 0; i < before.size(); ++i) {
    KeyValue expected = before[i];
    expected.name = std::to_string(i);
    check(after[i] == expected,
          "an unchanged entry reads otherwise to a strict reader after a write");
  }
  check(after.back().name == std::to_string(before.size()),
        "the added entry is not keyed by its position");

  // Every entry changed, so each is written in the fixed layout.
  std::vector<ShortcutRecord> changed;
  for (const ShortcutView& view : parsed) {
    changed.push_back(to_shortcut_record(view));
    changed.back().icon += "x";
  }
  std::vector<ShortcutView> changed_views;
  for (const ShortcutRecord& record : changed) changed_views.push_back(as_shortcut_view(record));
  const std::string written = serialize_shortcuts_file(changed_views);
  const std::vector<KeyValue> rewritten = strict_entries_of_output(written);
  check(rewritten.size() == before.size(),
        "a strict reader finds another number of changed entries");
  for (std::size_t i = 0; i < before.size(); ++i) {
    check(unknown_items(rewritten[i]) == unknown_items(before[i]),
          "a changed entry lost or changed a field Kelpo does not read");
  }
  auto back = parse_shortcuts_file(written);
  check(back.has_value() && back->size() == changed.size(), "changed entries do not read back");
  for (std::size_t i = 0; i < changed.size(); ++i) {
    ShortcutRecord expected = changed[i];
    expected.order = std::to_string(i);
    check(to_shortcut_record((*back)[i]) == expected, "a changed entry reads back otherwise");
  }
}

void check_writer_on_raw_texts(std::string_view bytes) {
  const std::string raw(bytes);
  ShortcutRecord record;
  record.app_name = raw;
  record.exe = raw;
  record.devkit_game_id = raw;
  record.tags = {raw, raw};
  record.extra_fields = {{raw, FieldKind::Text, raw, 0},   {raw, FieldKind::Number, "", 7},
                         {raw, FieldKind::Map, raw, 0},    {raw, FieldKind::Uint64, raw, 0},
                         {raw, FieldKind::Float, raw, 0},  {"Tags", FieldKind::Map, raw, 0}};
  record.original = OriginalEntry{raw, false};
  const ShortcutView view = as_shortcut_view(record);
  const std::string written = serialize_shortcuts_file(std::span(&view, 1));
  auto read = parse_shortcuts_file(written);
  check(read.has_value(), "the writer's output for raw texts does not read back");
  check(read->size() == 1, "the writer's output for raw texts is not one shortcut");
  const ShortcutView& back = (*read)[0];
  check(back.app_name == back.exe && back.exe == back.devkit_game_id,
        "equal texts were written differently");
  check(back.tags.size() == 2 && back.tags[0] == back.app_name, "tags were not written whole");
  check(back.app_name.find('\0') == std::string_view::npos, "a NUL survived");
  strict_entries_of_output(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_shortcuts_file(bytes);
  if (parsed) {
    for (const ShortcutView& view : *parsed) check_borrowed(view, bytes);
    check_round_trip(*parsed, bytes);
    check_strict_reader(*parsed, bytes);
  } else {
    check(is_one_of_the_error_texts(parsed.error()), "an error text outside the three");
  }
  check_writer_on_raw_texts(bytes);
  return 0;
}
