#include "shortcuts_vdf/shortcuts_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.h"
#include "os/read_file.h"
#include "os/safe_write.h"
#include "shortcuts_vdf/entry_reader.h"
#include "shortcuts_vdf/field_names.h"
#include "shortcuts_vdf/utf8_check.h"

namespace kelpo {
namespace {


std::string root_error(std::string_view kind, std::string_view rest) {
  return fmt::format("Could not parse the shortcuts file ({}) at the bytes {}", kind,
                     quote(lossy_utf8(rest)));
}

std::string not_utf8_error(std::string_view text) {
  return fmt::format("Text is not valid UTF-8, the file may be corrupted: {}", lossy_utf8(text));
}

// How many views to reserve for the entries of `bytes`: at most one per two
// 0x08 bytes, since each entry ends its tag map and itself with one, so the
// result of a real file never grows (and copies itself) while it is read.
// Real entries take a few hundred bytes; a file of small entries or of
// mostly 0x08 bytes gets no more than one view per 64 bytes up front, so a
// damaged file cannot make the reader ask for much more memory than it has
// bytes.
std::size_t views_to_reserve(std::string_view bytes) {
  std::size_t ends = 0;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
#if defined(__SSE2__)
  // Sixteen bytes a step, counted in sixteen byte-wide counters that are
  // summed before they can overflow: a call per 0x08 found (memchr) costs
  // more than the count itself, as numbers hold that byte often.
  const __m128i end_byte = _mm_set1_epi8(vdf_type::kEnd);
  while (end - p >= 16) {
    __m128i counters = _mm_setzero_si128();
    for (int step = 0; step < 255 && end - p >= 16; ++step, p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, end_byte));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
            static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  ends += static_cast<std::size_t>(std::count(p, end, vdf_type::kEnd));
  return std::min(ends / 2, bytes.size() / 64);
}

class FileReader {
 public:
  explicit FileReader(std::string_view bytes) : bytes_(bytes), entries_(bytes) {}

  std::expected<ShortcutViews, std::string> parse() {
    std::size_t pos = 0;
    bool capitalised_root = false;
    if (auto error = read_root(pos, capitalised_root)) return std::unexpected(std::move(*error));

    ShortcutViews shortcuts;
    shortcuts.reserve(views_to_reserve(bytes_.substr(pos)));
    while (true) {
      ShortcutView& view = shortcuts.emplace_back();
      std::size_t next = pos;
      const EntryStep step = entries_.read_entry(next, view);
      if (step == EntryStep::BadUtf8) return std::unexpected(not_utf8_error(entries_.bad_text()));
      if (step == EntryStep::NoMatch) {
        shortcuts.pop_back();
        break;
      }
      // From the byte after the key: the key is the entry's position, which
      // the writer gives anew.
      const std::size_t body = pos + 2 + view.order.size();
      view.original = OriginalEntryView{bytes_.substr(body, next - body), capitalised_root};
      pos = next;
    }

    for (std::size_t i = pos; i < bytes_.size(); ++i) {
      if (bytes_[i] != vdf_type::kEnd) {
        return std::unexpected(fmt::format(
            "Could not parse the shortcut starting {} bytes before the end of the file, the file "
            "may be corrupted",
            bytes_.size() - pos));
      }
    }
    return shortcuts;
  }

 private:
  std::optional<std::string> read_root(std::size_t& pos, bool& capitalised) {
    if (!byte_is(pos, vdf_type::kMap)) return root_error("missing 0x00 byte", bytes_.substr(pos));
    ++pos;
    std::string_view rest = bytes_.substr(pos);
    capitalised = rest.starts_with("Shortcuts");
    if (!capitalised && !rest.starts_with("shortcuts")) {
      return root_error("root name is neither \"shortcuts\" nor \"Shortcuts\"", rest);
    }
    pos += 9;
    if (!byte_is(pos, vdf_type::kMap)) return root_error("missing 0x00 byte", bytes_.substr(pos));
    ++pos;
    return std::nullopt;
  }

  bool byte_is(std::size_t pos, char byte) const {
    return pos < bytes_.size() && bytes_[pos] == byte;
  }

  std::string_view bytes_;
  EntryReader entries_;
};

// ---- Writing ----

// `text` as it can be stored: without U+0000 (which would end it early and
// make the file unreadable) and with each ill-formed UTF-8 sequence as U+FFFD
// (which the reader would reject). Borrows `text` when it is already so.
std::string_view storable(std::string_view text, std::string& storage) {
  if (is_storable_text(text)) return text;
  storage = lossy_utf8(text);
  std::erase(storage, '\0');
  return storage;
}

template <typename Out>
void append_index(Out& out, std::size_t index) {
  if (index < 10) {  // every tag's position, and the first entries'
    const char digit[2] = {static_cast<char>('0' + index), '\0'};
    out.append(digit, 2);
    return;
  }
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, index);
  out.append(digits, result.ptr);
  out += '\0';
}

std::size_t digit_count(std::size_t index) {
  std::size_t count = 1;
  for (; index >= 10; index /= 10) ++count;
  return count;
}

// The fixed layout is written by one routine (write_fixed_body) into one of
// three sinks: the counter and the pointer writer serve a shortcut whose
// texts are all storable as they are, the common case, whose bytes are
// counted, then written without a capacity check per piece; the string
// writer makes each text storable as it appends it.
//
// A sink takes raw bytes (`raw`), a text with its closing 0x00 (`text`), a
// little-endian number (`number`) and a decimal index with its 0x00
// (`index`).
class ByteCounter {
 public:
  void raw(std::string_view bytes) { size_ += bytes.size(); }
  void raw(char) { ++size_; }
  void text(std::string_view text) { size_ += text.size() + 1; }
  void number(std::uint32_t) { size_ += 4; }
  void index(std::size_t index) { size_ += digit_count(index) + 1; }
  // Extra field names are already storable for this sink.
  std::string_view name(std::string_view name) { return name; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

class PointerWriter {
 public:
  explicit PointerWriter(char* at) : at_(at) {}
  void raw(std::string_view bytes) {
    // An empty view may have no bytes at all (nullptr), which memcpy forbids.
    if (bytes.empty()) return;
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void raw(char byte) { *at_++ = byte; }
  void text(std::string_view text) {
    raw(text);
    *at_++ = '\0';
  }
  void number(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void index(std::size_t index) {
    if (index < 10) {  // every tag's position
      *at_++ = static_cast<char>('0' + index);
    } else {
      at_ = std::to_chars(at_, at_ + 24, index).ptr;
    }
    *at_++ = '\0';
  }
  std::string_view name(std::string_view name) { return name; }

 private:
  char* at_;
};

template <typename Out>
class StringWriter {
 public:
  explicit StringWriter(Out& out) : out_(out) {}
  void raw(std::string_view bytes) { out_ += bytes; }
  void raw(char byte) { out_ += byte; }
  void text(std::string_view text) {
    std::string storage;
    out_ += storable(text, storage);
    out_ += '\0';
  }
  void number(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void index(std::size_t index) { append_index(out_, index); }
  // An extra field's name made storable; valid until the next call.
  std::string_view name(std::string_view name) { return storable(name, name_storage_); }

 private:
  Out& out_;
  std::string name_storage_;
};

// The type byte, name and 0x00 of a field of the fixed layout, written with
// one piece: `spelling` is the literal "\x01" "AppName", whose closing NUL
// is the name's 0x00.
template <std::size_t N>
constexpr std::string_view key(const char (&spelling)[N]) {
  return std::string_view(spelling, N);
}

// Extra fields that are left out: one under a known name would override
// the real field (or, for "app_id", the app id) when the file is read back;
// one Steam could take for the tag map would leave open which one it reads;
// a carried value that is not whole (only a caller that made one could hold
// such) would make the file unreadable.
template <typename Field>
bool is_dropped_extra(const Field& field, std::string_view storable_name) {
  if (field.kind != FieldKind::Text && field.kind != FieldKind::Number &&
      !is_carried_value(field.kind, field.text)) {
    return true;
  }
  return field_key(storable_name) != FieldKey::Unknown || names_tag_map(storable_name);
}

template <typename Sink, typename Field>
void write_extra_field(Sink& sink, const Field& field, bool dropped) {
  const std::string_view name = sink.name(field.name);
  if (dropped) return;
  sink.raw(static_cast<char>(field.kind));
  sink.raw(name);
  sink.raw('\0');
  if (field.kind == FieldKind::Text) {
    sink.text(field.text);
  } else if (field.kind == FieldKind::Number) {
    sink.number(field.number);
  } else {
    sink.raw(field.text);  // a carried value, checked whole
  }
}

// Which extra fields are left out, one bit each: the first 64, which is all a
// real entry has; any beyond are looked up as they are written.
using DroppedExtras = std::uint64_t;
constexpr std::size_t kDroppedExtrasBits = 64;

// One row of the fixed layout: its type byte, name and 0x00, then the value.
template <typename Sink>
void text_row(Sink& sink, std::string_view key, std::string_view text) {
  sink.raw(key);
  sink.text(text);
}

template <typename Sink>
void number_row(Sink& sink, std::string_view key, std::uint32_t number) {
  sink.raw(key);
  sink.number(number);
}

// Rows from "appid" to the end of the entry, in the fixed layout. For a view
// or a record: their fields share names, and a record is written without
// first copying it into a view.
template <typename Sink, typename Shortcut>
void write_fixed_body(Sink& sink, const Shortcut& shortcut, DroppedExtras dropped) {
  number_row(sink, key("\x02" "appid"), shortcut.app_id);
  text_row(sink, key("\x01" "AppName"), shortcut.app_name);
  text_row(sink, key("\x01" "Exe"), shortcut.exe);
  text_row(sink, key("\x01" "StartDir"), shortcut.start_dir);
  text_row(sink, key("\x01" "icon"), shortcut.icon);
  text_row(sink, key("\x01" "ShortcutPath"), shortcut.shortcut_path);
  text_row(sink, key("\x01" "LaunchOptions"), shortcut.launch_options);
  number_row(sink, key("\x02" "IsHidden"), shortcut.is_hidden ? 1 : 0);
  number_row(sink, key("\x02" "AllowDesktopConfig"), shortcut.allow_desktop_config ? 1 : 0);
  number_row(sink, key("\x02" "AllowOverlay"), shortcut.allow_overlay ? 1 : 0);
  number_row(sink, key("\x02" "openvr"), shortcut.open_vr);
  number_row(sink, key("\x02" "Devkit"), shortcut.devkit);
  text_row(sink, key("\x01" "DevkitGameID"), shortcut.devkit_game_id);
  number_row(sink, key("\x02" "DevkitOverrideAppID"), shortcut.devkit_override_app_id);
  number_row(sink, key("\x02" "LastPlayTime"), shortcut.last_play_time);
  for (std::size_t i = 0; i < shortcut.extra_fields.size(); ++i) {
    const auto& field = shortcut.extra_fields[i];
    const bool is_dropped = i < kDroppedExtrasBits ? ((dropped >> i) & 1) != 0
                                                   : is_dropped_extra(field, sink.name(field.name));
    write_extra_field(sink, field, is_dropped);
  }
  sink.raw(key("\x00" "tags"));
  for (std::size_t j = 0; j < shortcut.tags.size(); ++j) {
    sink.raw(vdf_type::kText);
    sink.index(j);
    sink.text(shortcut.tags[j]);
  }
  sink.raw(vdf_type::kEnd);
  sink.raw(vdf_type::kEnd);
}

// Whether every text of the shortcut can be stored as it is; if so, sets
// `dropped` for its extra fields.
template <typename Shortcut>
bool all_storable(const Shortcut& s, DroppedExtras& dropped) {
  const std::string_view texts[] = {s.app_name,      s.exe,           s.start_dir,
                                    s.icon,          s.shortcut_path, s.launch_options,
                                    s.devkit_game_id};
  for (std::string_view text : texts) {
    if (!is_storable_text(text)) return false;
  }
  for (std::string_view tag : s.tags) {
    if (!is_storable_text(tag)) return false;
  }
  dropped = 0;
  for (std::size_t i = 0; i < s.extra_fields.size(); ++i) {
    const auto& field = s.extra_fields[i];
    if (!is_storable_text(field.name)) return false;
    if (field.kind == FieldKind::Text && !is_storable_text(field.text)) return false;
    if (i < kDroppedExtrasBits && is_dropped_extra(field, field.name)) {
      dropped |= DroppedExtras{1} << i;
    }
  }
  return true;
}

template <typename Out, typename Shortcut>
void append_fixed_body(Out& out, const Shortcut& shortcut) {
  DroppedExtras dropped = 0;
  if (!all_storable(shortcut, dropped)) {
    // Names change as they are made storable, so each is looked up anew.
    StringWriter<Out> writer(out);
    for (std::size_t i = 0; i < shortcut.extra_fields.size() && i < kDroppedExtrasBits; ++i) {
      std::string storage;
      const auto& field = shortcut.extra_fields[i];
      if (is_dropped_extra(field, storable(field.name, storage))) {
        dropped |= DroppedExtras{1} << i;
      }
    }
    write_fixed_body(writer, shortcut, dropped);
    return;
  }
  ByteCounter counter;
  write_fixed_body(counter, shortcut, dropped);
  const std::size_t start = out.size();
  const std::size_t end = start + counter.size();
  // The length is returned as computed: when the string grows, libstdc++
  // passes the new capacity, not the length asked for, as the size.
  out.resize_and_overwrite(end, [&](char* data, std::size_t) {
    PointerWriter writer(data + start);
    write_fixed_body(writer, shortcut, dropped);
    return end;
  });
}

// Texts are compared by their place first: a view checked against its own
// original bytes borrows the very bytes the check reads again.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a.data() == b.data() ||
                                  std::memcmp(a.data(), b.data(), a.size()) == 0);
}

template <typename FieldA, typename FieldB>
bool same_extra_field(const FieldA& a, const FieldB& b) {
  if (!same_text(a.name, b.name) || a.kind != b.kind) return false;
  return a.kind == FieldKind::Number ? a.number == b.number : same_text(a.text, b.text);
}

// Every field the file stores (all but `order` and `original`).
template <typename Shortcut>
bool same_fields(const Shortcut& a, const ShortcutView& b) {
  return a.app_id == b.app_id && same_text(a.app_name, b.app_name) && same_text(a.exe, b.exe) &&
         same_text(a.start_dir, b.start_dir) && same_text(a.icon, b.icon) &&
         same_text(a.shortcut_path, b.shortcut_path) &&
         same_text(a.launch_options, b.launch_options) && a.is_hidden == b.is_hidden &&
         a.allow_desktop_config == b.allow_desktop_config && a.allow_overlay == b.allow_overlay &&
         a.open_vr == b.open_vr && a.devkit == b.devkit &&
         same_text(a.devkit_game_id, b.devkit_game_id) &&
         a.devkit_override_app_id == b.devkit_override_app_id &&
         a.last_play_time == b.last_play_time &&
         std::equal(a.tags.begin(), a.tags.end(), b.tags.begin(), b.tags.end(), same_text) &&
         std::equal(a.extra_fields.begin(), a.extra_fields.end(), b.extra_fields.begin(),
                    b.extra_fields.end(),
                    [](const auto& x, const auto& y) { return same_extra_field(x, y); });
}

// Whether the shortcut's original bytes still hold exactly its fields, so
// that writing them gives a file that reads back as the shortcut: read again
// on their own, they form one whole entry, never look past their last byte
// (so what follows them in the new file cannot change how they read), and
// read as the same fields. The reader and `scratch` are reused from entry to
// entry.
struct OriginalCheck {
  EntryReader reader{std::string_view()};
  ShortcutView scratch;

  template <typename Shortcut>
  bool still_holds(const Shortcut& shortcut) {
    const std::string_view bytes = shortcut.original.bytes;
    if (bytes.empty()) return false;
    scratch.tags.clear();
    scratch.extra_fields.clear();
    reader.rebind(bytes);
    std::size_t pos = 0;
    return reader.read_body(pos, scratch) == EntryStep::Read && pos == bytes.size() &&
           !reader.reached_end() && same_fields(shortcut, scratch);
  }
};

// The bytes of one entry from its key, as write_shortcut_entry promises.
template <typename Out, typename Shortcut>
void append_entry(Out& out, std::size_t position, const Shortcut& shortcut,
                  OriginalCheck& check) {
  out += vdf_type::kMap;
  append_index(out, position);
  if (check.still_holds(shortcut)) {
    out += shortcut.original.bytes;
  } else {
    append_fixed_body(out, shortcut);
  }
}

// Bytes of one entry: its original bytes, or its texts and names plus a
// fixed ~300 bytes of keys, type bytes and numbers; so the buffer is
// allocated once. For a view or a record (their fields share names).
template <typename Shortcut>
std::size_t entry_size_hint(std::size_t position, const Shortcut& s) {
  std::size_t size = s.original.bytes.size();
  if (size == 0) {
    size = 300 + s.app_name.size() + s.exe.size() + s.start_dir.size() + s.icon.size() +
           s.shortcut_path.size() + s.launch_options.size() + s.devkit_game_id.size();
    for (const auto& tag : s.tags) size += tag.size() + 8;
    for (const auto& field : s.extra_fields) size += field.name.size() + field.text.size() + 7;
  }
  return size + 2 + digit_count(position);
}

// Asks the processor to bring in the texts of a shortcut a few entries
// ahead: they lie wherever their owners put them, so the hardware's own
// prefetch, which follows the list, does not find them, and each would
// otherwise be a cache miss on first read.
template <typename Shortcut>
void prefetch_texts(const Shortcut& s) {
  __builtin_prefetch(s.original.bytes.data());
  __builtin_prefetch(s.app_name.data());
  __builtin_prefetch(s.exe.data());
  __builtin_prefetch(s.start_dir.data());
  __builtin_prefetch(s.icon.data());
  __builtin_prefetch(s.launch_options.data());
  __builtin_prefetch(s.devkit_game_id.data());
  __builtin_prefetch(s.tags.data());
}

// The whole file of views or records. Records are seen one at a time through
// a view, so writing a file needs no list of views beside the records.
template <typename Shortcut, typename Out>
void serialize_all(std::span<const Shortcut> shortcuts, Out& out) {
  // The root map is spelled as in the file the shortcuts were read from,
  // "shortcuts" when they were read from none.
  static constexpr std::string_view kRoot("\0shortcuts\0", 11);
  static constexpr std::string_view kCapitalisedRoot("\0Shortcuts\0", 11);
  std::string_view root = kRoot;
  for (const Shortcut& shortcut : shortcuts) {
    if (!shortcut.original.bytes.empty()) {
      if (shortcut.original.capitalised_root) root = kCapitalisedRoot;
      break;
    }
  }
  std::size_t size = root.size() + 2;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) size += entry_size_hint(i, shortcuts[i]);
  out.clear();
  out.reserve(size);
  out += root;
  OriginalCheck check;
  constexpr std::size_t kPrefetchAhead = 4;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    if (i + kPrefetchAhead < shortcuts.size()) prefetch_texts(shortcuts[i + kPrefetchAhead]);
    append_entry(out, i, shortcuts[i], check);
  }
  out += vdf_type::kEnd;
  out += vdf_type::kEnd;
}

constexpr std::string_view kCheckSteam =
    ". Check that Steam is not running and you have write permissions to the Steam folder.";

}  // namespace

std::expected<ShortcutViews, std::string> parse_shortcuts_file(std::string_view bytes) {
  return FileReader(bytes).parse();
}

void serialize_shortcuts_file(std::span<const ShortcutView> shortcuts, std::string& out) {
  serialize_all(shortcuts, out);
}

void serialize_shortcuts_file(std::span<const ShortcutView> shortcuts, os::LargeBytes& out) {
  serialize_all(shortcuts, out);
}

void serialize_shortcuts_file(std::span<const ShortcutRecord> records, os::LargeBytes& out) {
  serialize_all(records, out);
}

std::string serialize_shortcuts_file(std::span<const ShortcutView> shortcuts) {
  std::string out;
  serialize_shortcuts_file(shortcuts, out);
  return out;
}

std::string write_shortcut_entry(std::size_t position, const ShortcutView& shortcut) {
  std::string out;
  out.reserve(entry_size_hint(position, shortcut));
  OriginalCheck check;
  append_entry(out, position, shortcut, check);
  return out;
}

namespace {

template <typename Shortcut>
std::expected<void, std::string> save_whole_file(std::span<const Shortcut> shortcuts,
                                                 const std::filesystem::path& path) {
  // Large memory: a fresh buffer of a big file would otherwise cost a page
  // fault per 4 KiB (see os/large_memory.h).
  os::LargeBytes bytes;
  serialize_all(shortcuts, bytes);

  auto written = os::write_file_atomically(path, bytes);
  if (!written) {
    const os::WriteError& error = written.error();
    const std::string_view what = error.stage == os::WriteStage::Create
                                      ? "Failed to create shortcuts file at"
                                      : "Failed to write shortcuts to";
    return std::unexpected(
        fmt::format("{} {}: {}{}", what, path_text(path), os_error_text(error.error), kCheckSteam));
  }
  return {};
}

template <typename Shortcut>
std::expected<void, std::string> write_whole_file(std::span<const Shortcut> shortcuts,
                                                  const std::filesystem::path& path) {
  auto saved = save_whole_file(shortcuts, path);
  if (saved) fmt::print("Saved {} shortcuts\n", shortcuts.size());
  return saved;
}

}  // namespace

std::expected<void, std::string> write_shortcuts_file(std::span<const ShortcutRecord> records,
                                                      const std::filesystem::path& path) {
  return write_whole_file(records, path);
}

std::expected<void, std::string> write_shortcuts_file(std::span<const ShortcutView> shortcuts,
                                                      const std::filesystem::path& path) {
  return write_whole_file(shortcuts, path);
}

std::expected<void, std::string> save_shortcuts_file(std::span<const ShortcutView> shortcuts,
                                                     const std::filesystem::path& path) {
  return save_whole_file(shortcuts, path);
}

}  // namespace kelpo
