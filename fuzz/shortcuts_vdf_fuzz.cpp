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
// - the writer's output reads back even when every text of a record, and its
//   original bytes, are the raw input (U+0000, 0x08, ill-formed UTF-8 ...).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

void check_writer_on_raw_texts(std::string_view bytes) {
  const std::string raw(bytes);
  ShortcutRecord record;
  record.app_name = raw;
  record.exe = raw;
  record.devkit_game_id = raw;
  record.tags = {raw, raw};
  record.extra_fields = {{raw, FieldKind::Text, raw, 0}, {raw, FieldKind::Number, "", 7}};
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_shortcuts_file(bytes);
  if (parsed) {
    for (const ShortcutView& view : *parsed) check_borrowed(view, bytes);
    check_round_trip(*parsed, bytes);
  } else {
    check(is_one_of_the_error_texts(parsed.error()), "an error text outside the three");
  }
  check_writer_on_raw_texts(bytes);
  return 0;
}
