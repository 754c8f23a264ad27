// libFuzzer target for parse_shortcuts_file (built by scripts/fuzz.sh).
//
// Beyond "no crash, no sanitizer report", it checks the reader's and the
// writer's promises on every input:
// - a failed parse returns one of the reader's three error texts;
// - every text of a parsed view lies inside the input (nothing is copied);
// - a parsed file written back reads back to the same shortcuts (order
//   becomes the position), and writing that again gives the same bytes;
// - the writer's output reads back even when every text of a record is the
//   raw input (U+0000, 0x08, ill-formed UTF-8 ...).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
}

bool is_one_of_the_error_texts(std::string_view error) {
  return error.starts_with("Could not parse the shortcuts file (") ||
         error.starts_with("Text is not valid UTF-8, the file may be corrupted: ") ||
         (error.starts_with("Could not parse the shortcut starting ") &&
          error.ends_with(" bytes before the end of the file, the file may be corrupted"));
}

void check_round_trip(const std::vector<ShortcutView>& parsed) {
  const std::string written = serialize_shortcuts_file(parsed);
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
    check_round_trip(*parsed);
  } else {
    check(is_one_of_the_error_texts(parsed.error()), "an error text outside the three");
  }
  check_writer_on_raw_texts(bytes);
  return 0;
}
