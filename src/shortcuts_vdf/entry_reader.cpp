#include "shortcuts_vdf/entry_reader.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shortcuts_vdf/field_names.h"
#include "shortcuts_vdf/utf8_check.h"

namespace kelpo {
namespace {

constexpr char kMap = 0x00;
constexpr char kText = 0x01;
constexpr char kNumber = 0x02;
constexpr char kEnd = 0x08;
constexpr std::string_view kTagsHeader("\0tags\0", 6);

std::uint32_t read_u32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The known fields of `view` from the field lists' values.
template <typename Text, typename Number>
[[gnu::always_inline]] inline void set_fields(ShortcutView& view, std::uint32_t app_id, Text text,
                                              Number number) {
  view.app_id = app_id;
  view.app_name = text(FieldKey::AppName);
  view.exe = text(FieldKey::Exe);
  view.start_dir = text(FieldKey::StartDir);
  view.icon = text(FieldKey::Icon);
  view.shortcut_path = text(FieldKey::ShortcutPath);
  view.launch_options = text(FieldKey::LaunchOptions);
  view.is_hidden = number(FieldKey::IsHidden) != 0;
  view.allow_desktop_config = number(FieldKey::AllowDesktopConfig) != 0;
  view.allow_overlay = number(FieldKey::AllowOverlay) != 0;
  view.open_vr = number(FieldKey::OpenVr);
  view.devkit = number(FieldKey::Devkit);
  view.devkit_game_id = text(FieldKey::DevkitGameId);
  view.devkit_override_app_id = number(FieldKey::DevkitOverrideAppId);
  view.last_play_time = number(FieldKey::LastPlayTime);
}

}  // namespace

// The last field under each known name of one field list: within a list a
// later field whose name reads as the same field replaces an earlier one,
// whatever their kinds. Only the slots named in `seen` are set, so an entry
// costs no clearing of the whole table.
struct EntryReader::FieldTable {
  std::uint32_t seen = 0;
  std::uint32_t numbers_seen = 0;  // of `seen`, the fields stored as numbers
  std::string_view texts[kFieldKeyCount];
  std::uint32_t numbers[kFieldKeyCount];

  void set_text(FieldKey key, std::string_view text) {
    const auto bit = 1u << static_cast<unsigned>(key);
    texts[static_cast<std::size_t>(key)] = text;
    seen |= bit;
    numbers_seen &= ~bit;
  }
  void set_number(FieldKey key, std::uint32_t number) {
    const auto bit = 1u << static_cast<unsigned>(key);
    numbers[static_cast<std::size_t>(key)] = number;
    seen |= bit;
    numbers_seen |= bit;
  }
  // A field of the other kind, like a missing one, gives an empty text or 0.
  std::string_view text(FieldKey key) const {
    const auto bit = 1u << static_cast<unsigned>(key);
    return (seen & ~numbers_seen & bit) != 0 ? texts[static_cast<std::size_t>(key)]
                                              : std::string_view();
  }
  std::uint32_t number(FieldKey key) const {
    const auto bit = 1u << static_cast<unsigned>(key);
    return (numbers_seen & bit) != 0 ? numbers[static_cast<std::size_t>(key)] : 0;
  }
  // "app_id" when it is there and not 0, else "appid".
  std::uint32_t app_id() const {
    const std::uint32_t underscore = number(FieldKey::AppIdUnderscore);
    return underscore != 0 ? underscore : number(FieldKey::AppId);
  }
};

[[gnu::always_inline]] inline EntryStep EntryReader::read_text(std::size_t& pos,
                                                               std::string_view& text,
                                                               bool check_utf8) {
  const char* start = bytes_.data() + pos;
  const TextScan scan = scan_text(start, bytes_.data() + bytes_.size());
  if (scan.nul == nullptr) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  text = std::string_view(start, static_cast<std::size_t>(scan.nul - start));
  if (check_utf8 && !scan.ascii && !is_utf8_non_ascii_text(text)) {
    bad_ = text;
    return EntryStep::BadUtf8;
  }
  pos += text.size() + 1;
  return EntryStep::Read;
}

// Whether the name at `name_pos` is the `index`-th name of the last entry's
// first field list; if so, sets `name` and `key`. Only where 32 bytes can be
// read, so the compare never reads past the end.
[[gnu::always_inline]] inline bool EntryReader::guess_name(std::size_t name_pos,
                                                          std::size_t index,
                                                          std::string_view& name,
                                                          FieldKey& key) const {
  if (index >= guessed_count_ || bytes_.size() - name_pos < sizeof(NameGuess::bytes)) {
    return false;
  }
  const NameGuess& guess = guesses_[index];
  const char* p = bytes_.data() + name_pos;
#if defined(__SSE2__)
  const auto equal = [](const char* a, const char* b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(b)))));
  };
  if ((equal(p, guess.bytes) & guess.first_mask) != guess.first_mask) return false;
  if (guess.second_mask != 0 &&
      (equal(p + 16, guess.bytes + 16) & guess.second_mask) != guess.second_mask) {
    return false;
  }
#else
  if (std::memcmp(p, guess.bytes, guess.length + 1u) != 0) return false;
#endif
  name = std::string_view(p, guess.length);
  key = guess.key;
  return true;
}

// Fields up to the first byte that is not 0x01 or 0x02, or up to a field cut
// short by the end of the bytes. Known names go into `table`, all others into
// `extras` in file order.
//
// Every unknown field is kept, duplicates too: the rule "a later field
// replaces an earlier one" decides the fields Kelpo reads, but for a name it
// does not read, which copy counts is up to the reader (Valve's KeyValues
// lookup takes the first). When an entry is rewritten, all of them go back
// in the same order, so any reader, first-wins or last-wins, finds in the
// rewritten file the value it found in the original.
EntryStep EntryReader::read_field_list(std::size_t& pos, FieldTable& table,
                                       ExtraFieldViews& extras, bool guess) {
  for (std::size_t index = 0;; ++index) {
    if (pos >= bytes_.size()) {
      reached_end_ = true;
      return EntryStep::Read;
    }
    const char type = bytes_[pos];
    if (type != kText && type != kNumber) return EntryStep::Read;
    std::size_t next = pos + 1;
    std::string_view name;
    FieldKey key;
    EntryStep step;
    if (guess && guess_name(next, index, name, key)) {
      next += name.size() + 1;
    } else {
      // The name is checked now, so that a bad name fails the parse even
      // when its value is cut short.
      step = read_text(next, name, true);
      if (step != EntryStep::Read) return step == EntryStep::BadUtf8 ? step : EntryStep::Read;
      key = field_key_exact(name);
      if (key == FieldKey::Unknown) key = field_key_other_spelling(name);
      if (guess) learn_name(index, name, key);
    }
    std::string_view text;
    std::uint32_t number = 0;
    if (type == kText) {
      step = read_text(next, text, true);
      if (step != EntryStep::Read) return step == EntryStep::BadUtf8 ? step : EntryStep::Read;
    } else {
      if (bytes_.size() - next < 4) {
        reached_end_ = true;
        return EntryStep::Read;
      }
      number = read_u32(bytes_.data() + next);
      next += 4;
    }
    pos = next;
    if (key == FieldKey::Unknown) {
      extras.push_back(ExtraFieldView{name, type == kText ? FieldKind::Text : FieldKind::Number,
                                      text, number});
    } else if (type == kText) {
      table.set_text(key, text);
    } else {
      table.set_number(key, number);
    }
  }
}

// Remembers a name read the slow way as the `index`-th name to expect.
// Longer names (no field Steam writes) are not guessed, nor any name after
// one that was not.
void EntryReader::learn_name(std::size_t index, std::string_view name, FieldKey key) {
  if (index > guessed_count_ || index >= kGuessedFields ||
      name.size() + 1 > sizeof(NameGuess::bytes)) {
    return;
  }
  NameGuess& guess = guesses_[index];
  std::memset(guess.bytes, 0, sizeof guess.bytes);
  std::memcpy(guess.bytes, name.data(), name.size());
  const std::size_t compared = name.size() + 1;
  guess.first_mask = compared >= 16 ? 0xFFFFu : (1u << compared) - 1;
  guess.second_mask = compared <= 16 ? 0u : (1u << (compared - 16)) - 1;
  guess.length = static_cast<std::uint8_t>(name.size());
  guess.key = key;
  if (index == guessed_count_) ++guessed_count_;
}

// 0x00 "tags" 0x00, the tag items one by one, then every byte up to and
// including the next 0x08. Reading items one by one (rather than first
// cutting the map at the next 0x08) keeps a tag holding a 0x08 byte whole.
EntryStep EntryReader::read_tags(std::size_t& pos, TagViews& tags) {
  if (bytes_.size() - pos < kTagsHeader.size()) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  if (std::memcmp(bytes_.data() + pos, kTagsHeader.data(), kTagsHeader.size()) != 0) {
    return EntryStep::NoMatch;
  }
  pos += kTagsHeader.size();
  while (true) {
    if (pos >= bytes_.size()) {
      reached_end_ = true;
      break;
    }
    if (bytes_[pos] != kText) break;
    std::size_t next = pos + 1;
    std::string_view position, tag;
    EntryStep step = read_text(next, position, true);
    if (step == EntryStep::Read) step = read_text(next, tag, true);
    if (step == EntryStep::BadUtf8) return step;
    if (step == EntryStep::NoMatch) break;
    tags.push_back(tag);
    pos = next;
  }
  // The map almost always closes right after its last item.
  if (pos < bytes_.size() && bytes_[pos] == kEnd) {
    ++pos;
    return EntryStep::Read;
  }
  const void* end = std::memchr(bytes_.data() + pos, kEnd, bytes_.size() - pos);
  if (end == nullptr) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  pos = static_cast<std::size_t>(static_cast<const char*>(end) - bytes_.data()) + 1;
  return EntryStep::Read;
}

EntryStep EntryReader::read_entry(std::size_t& pos, ShortcutView& view) {
  if (pos >= bytes_.size()) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  if (bytes_[pos] != kMap) return EntryStep::NoMatch;
  std::size_t next = pos + 1;
  if (EntryStep step = read_text(next, view.order, true); step != EntryStep::Read) return step;
  if (EntryStep step = read_body(next, view); step != EntryStep::Read) return step;
  pos = next;
  return EntryStep::Read;
}

EntryStep EntryReader::read_body(std::size_t& pos, ShortcutView& view) {
  std::size_t next = pos;
  FieldTable before, after;
  if (EntryStep step = read_field_list(next, before, view.extra_fields, true);
      step != EntryStep::Read) {
    return step;
  }
  if (EntryStep step = read_tags(next, view.tags); step != EntryStep::Read) return step;
  if (EntryStep step = read_field_list(next, after, view.extra_fields, false);
      step != EntryStep::Read) {
    return step;
  }
  if (next >= bytes_.size()) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  if (bytes_[next] != kEnd) return EntryStep::NoMatch;
  pos = next + 1;

  if (after.seen == 0) {
    // The common case: nothing after the tag map.
    set_fields(view, before.app_id(), [&](FieldKey key) { return before.text(key); },
               [&](FieldKey key) { return before.number(key); });
    return EntryStep::Read;
  }
  // A field after the tag map that is not empty (or 0) wins over the one
  // before it; the app id too.
  const std::uint32_t later_app_id = after.app_id();
  set_fields(
      view, later_app_id != 0 ? later_app_id : before.app_id(),
      [&](FieldKey key) {
        const std::string_view later = after.text(key);
        return later.empty() ? before.text(key) : later;
      },
      [&](FieldKey key) {
        const std::uint32_t later = after.number(key);
        return later == 0 ? before.number(key) : later;
      });
  return EntryStep::Read;
}

}  // namespace kelpo
