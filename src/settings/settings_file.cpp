#include "settings/settings_file.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <toml++/toml.h>

#include <cstdint>
#include <limits>
#include <source_location>
#include <system_error>

#include "core/text.h"
#include "os/file_status.h"
#include "os/read_file.h"
#include "os/safe_write.h"
#include "settings/config_paths.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {


// Builds the record's text line by line; the first value TOML cannot hold
// (a text that is not UTF-8, an integer above the signed 64-bit range) stops
// the writing and is named (by field, never by value) in the report.
class TomlWriter {
 public:
  void header(std::string_view name) { out_ += fmt::format("\n[{}]\n", name); }
  void boolean(std::string_view key, bool value) {
    out_ += fmt::format("{} = {}\n", key, value ? "true" : "false");
  }
  // TOML integers are signed 64-bit: a larger value would make a file that
  // no TOML reader, ours included, reads back, and the next start would fail.
  void number(std::string_view key, std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      if (!fault_) fault_ = fmt::format("the setting {} is too large for a TOML integer", key);
      return;
    }
    out_ += fmt::format("{} = {}\n", key, value);
  }
  void numbers(std::string_view key, const std::vector<std::uint32_t>& values) {
    out_ += fmt::format("{} = [{}]\n", key, fmt::join(values, ", "));
  }
  void text(std::string_view key, std::string_view field, std::string_view value) {
    if (!check(field, value)) return;
    out_ += fmt::format("{} = ", key);
    append_toml_string(out_, value);
    out_ += '\n';
  }
  void texts(std::string_view key, std::string_view field, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      if (!check(field, value)) return;
    }
    out_ += fmt::format("{} = [", key);
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_ += ", ";
      append_toml_string(out_, values[i]);
    }
    out_ += "]\n";
  }

  Result<std::string> finish() && {
    if (fault_) return fail(fmt::format("Could not write the settings as TOML: {}", *fault_));
    return std::move(out_);
  }

 private:
  bool check(std::string_view field, std::string_view value) {
    if (!fault_ && !is_valid_utf8(value)) {
      fault_ = fmt::format("the setting {} is not valid UTF-8", field);
    }
    return !fault_;
  }

  std::string out_;
  std::optional<std::string> fault_;  // the first fault, naming the field, never its value
};

}  // namespace

void append_toml_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // TOML forbids the other control characters and DEL in basic strings.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

Result<std::string> settings_toml_text(const Settings& settings) {
  TomlWriter toml;
  toml.boolean("debug", settings.debug);
  if (settings.config_version) toml.number("config_version", *settings.config_version);
  toml.numbers("blacklisted_games", settings.blacklisted_games);

  const SteamGridDbSettings& grid = settings.steamgrid_db;
  toml.header("steamgrid_db");
  toml.boolean("enabled", grid.enabled);
  if (grid.auth_key) toml.text("auth_key", "steamgrid_db.auth_key", *grid.auth_key);
  toml.boolean("prefer_animated", grid.prefer_animated);
  toml.texts("banned_images", "steamgrid_db.banned_images", grid.banned_images);
  toml.boolean("only_download_kelpo_images", grid.only_download_kelpo_images);
  toml.boolean("allow_nsfw", grid.allow_nsfw);

  const SteamSettings& steam = settings.steam;
  toml.header("steam");
  if (steam.location) toml.text("location", "steam.location", *steam.location);
  toml.boolean("create_collections", steam.create_collections);
  toml.boolean("optimize_for_big_picture", steam.optimize_for_big_picture);
  toml.boolean("stop_steam", steam.stop_steam);
  toml.boolean("start_steam", steam.start_steam);
  return std::move(toml).finish();
}

Result<std::string> config_file_text(
    const Settings& settings,
    const std::vector<std::pair<std::string, std::string>>& platform_texts) {
  auto text = settings_toml_text(settings);
  if (!text) return text;
  for (const auto& [name, section] : platform_texts) {
    *text += fmt::format("\n[{}]\n", name);
    *text += section;
  }
  return text;
}

Status write_settings(const Settings& settings,
                      const std::vector<std::pair<std::string, std::string>>& platform_texts) {
  auto text = config_file_text(settings, platform_texts);
  if (!text) return std::unexpected(text.error());
  if (Status kept = keep_copy_of_unparsable_config(config_file_path()); !kept) return kept;

  return write_config_folder_file(config_file_path(), *text, os::WriteOptions{.owner_only = true});
}

SettingsSections split_settings_sections(std::string_view text) {
  text = without_byte_order_mark(text);

  SettingsSections sections;
  std::optional<std::string> current;
  std::string lines;  // the current section's lines, each followed by "\n"
  auto store_section = [&] {
    if (current) sections.insert_or_assign(*current, lines);
  };

  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    if (!line.empty() && line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      store_section();
      current = std::string(line.substr(1, line.size() - 2));
      lines.clear();
    } else {
      lines += line;
      lines += '\n';
    }
  }
  store_section();

  sections.erase("steamgrid_db");
  sections.erase("steam");
  return sections;
}

namespace {

// The report carries the caller's location, where the read was wanted.
Result<std::string> read_config_file(
    const fs::path& path, std::source_location location = std::source_location::current()) {
  auto bytes = os::read_file(path);
  if (!bytes) {
    return fail(
        fmt::format("Could not read {}: {}", quote_path(path), os_error_text(bytes.error())),
        location);
  }
  return std::move(*bytes);
}

}  // namespace

Result<SettingsSections> read_settings_sections() {
  const fs::path path = config_file_path();
  auto bytes = read_config_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!is_valid_utf8(*bytes))
    return fail(fmt::format("Could not read {}: it is not valid UTF-8", quote_path(path)));
  return split_settings_sections(*bytes);
}

Result<fs::path> backup_config_file() {
  const fs::path path = config_file_path();
  auto bytes = read_config_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  fs::path backup = path;
  backup += ".bak";
  auto written = os::write_file_atomically(backup, *bytes, os::WriteOptions{.owner_only = true});
  if (!written) {
    return fail(fmt::format("Could not write {}: {}", quote_path(backup),
                            os_error_text(written.error().error)));
  }
  fmt::print(stderr, "Kept a copy of {} as {} before rewriting it\n", quote_path(path),
             quote_path(backup));
  return backup;
}

namespace {

// Where the text stops parsing as TOML, read the way load_settings reads it
// (byte-order mark dropped, invalid UTF-8 replaced); nullopt when it parses.
std::optional<toml::source_position> toml_fault_position(std::string_view bytes) {
  const std::string text = lossy_utf8(without_byte_order_mark(bytes));
  try {
    (void)toml::parse(text);
    return std::nullopt;
  } catch (const toml::parse_error& error) {
    return error.source().begin;
  }
}

bool is_copy_of_current_version(const fs::path& copy, const fs::path& file, const std::string& bytes) {
  std::error_code error;
  const auto copied = fs::last_write_time(copy, error);
  if (error) return false;
  const auto changed = fs::last_write_time(file, error);
  if (error || copied <= changed) return false;
  auto earlier = os::read_file(copy);
  return earlier && *earlier == bytes;
}

// Copies may pile up over many broken starts; beyond this many something
// else is wrong, and the write is refused rather than a copy lost.
constexpr int kMaxConfigCopies = 1000;

}  // namespace

Status keep_copy_of_unparsable_config(const fs::path& file) {
  if (!os::path_exists(file)) return {};
  auto bytes = read_config_file(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::optional<toml::source_position> fault = toml_fault_position(*bytes);
  if (!fault) return {};

  for (int number = 0; number < kMaxConfigCopies; ++number) {
    fs::path copy = file;
    copy += number == 0 ? std::string(".bak") : fmt::format(".bak.{}", number);
    std::error_code error;
    // Anything at that name, a dangling link too, is taken.
    const bool taken = fs::symlink_status(copy, error).type() != fs::file_type::not_found;
    if (taken) {
      // A copy made since the file last changed (the same write may check
      // twice) already keeps these bytes; an older one stays as it is.
      if (!is_copy_of_current_version(copy, file, *bytes)) continue;
    } else if (auto written = os::write_file_atomically(copy, *bytes, os::WriteOptions{.owner_only = true});
               !written) {
      return fail(fmt::format("Did not overwrite {}, which does not parse as TOML: no copy of it could be kept: "
                              "could not write {}: {}",
                              quote_path(file), quote_path(copy), os_error_text(written.error().error)));
    }
    fmt::print(stderr, "{} does not parse as TOML (line {}, column {}); kept a copy of it as {}\n",
               quote_path(file), fault->line, fault->column, quote_path(copy));
    return {};
  }
  return fail(fmt::format("Did not overwrite {}, which does not parse as TOML: no free name for a copy of it",
                          quote_path(file)));
}

}  // namespace kelpo
