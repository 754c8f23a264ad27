/*
 * Reads and writes renames.json, which maps app ids to the names shortcuts get in Steam.
 * parse_renames_json keeps the good members and counts the bad ones with the first fault.
 * load_renames reads the file and reports any trouble on standard error. Before returning, it
 * saves the damaged bytes to a .bak file through keep_copy, so a later write does not lose them.
 * write_renames and write_renames_file both serialise with renames_json_text and differ only in
 * how they report a failure.
 */
#include "settings/renames.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <system_error>

#include "core/text.h"
#include "os/read_file.h"
#include "os/safe_write.h"
#include "settings/config_paths.h"
#include "settings/json_text.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

// Reads a member name as an app id: an optional "+", then decimal digits
// (leading zeros allowed) that fit 32 bits. The writer never adds a sign or
// zeros, but a hand-edited file may.
std::optional<std::uint32_t> app_id_from_name(std::string_view name) {
  // Only one '+' is removed, so "++5" still fails the digit test below.
  if (name.starts_with('+')) name.remove_prefix(1);
  // Rejects the empty name and anything not starting with a digit, such as "-5" or " 5".
  if (name.empty() || name.front() < '0' || name.front() > '9') return std::nullopt;
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  // "4294967296" fails as out of range, and "12a" fails because parsing stops before the end.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return id;
}

// Every type not listed falls to the default, and the number types reach it, so they read as "a
// number".
std::string json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::array:
      return "a list";
    case nlohmann::json::value_t::string:
      return "a text";
    case nlohmann::json::value_t::boolean:
      return "true or false";
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

fs::path backup_path(const fs::path& path) {
  fs::path backup = path;
  // The suffix is appended to the file name, so "renames.json" becomes "renames.json.bak".
  backup += ".bak";
  return backup;
}

// Keeps the damaged bytes before a later rename overwrites the file; says
// where they went, or why they could not be kept (the read or the write).
std::string keep_copy(const fs::path& path,
                      const std::expected<std::string, std::error_code>& bytes) {
  const fs::path backup = backup_path(path);
  std::error_code error;
  // `bytes` may itself be a failed read, in which case that read's error is reported instead of a
  // write's.
  if (bytes) {
    auto written = os::write_file_atomically(backup, *bytes);
    if (written) return fmt::format("kept a copy in {}", quote_path(backup));
    error = written.error().error;
  } else {
    error = bytes.error();
  }
  return fmt::format("could not keep a copy in {}: {}", quote_path(backup), os_error_text(error));
}

}  // namespace

Result<RenamesRead> parse_renames_json(std::string_view text) {
  Result<nlohmann::json> parsed = parse_json_text(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const nlohmann::json& document = *parsed;
  if (!document.is_object()) {
    return fail(fmt::format("it holds {} where an object was expected", json_kind(document)));
  }
  RenamesRead out;
  auto skip = [&](std::string fault) {
    // Every skip is counted, but only the first fault's text is kept.
    if (out.skipped++ == 0) out.first_fault = std::move(fault);
  };
  for (const auto& [name, value] : document.items()) {
    const std::optional<std::uint32_t> id = app_id_from_name(name);
    if (!id) {
      skip(fmt::format("the name {} is not an app id", quote(name)));
    } else if (!value.is_string()) {
      skip(fmt::format("the new name of {} is {}, not a text", quote(name), json_kind(value)));
    } else {
      // Different names such as "5" and "+5" map to one id; insert_or_assign lets the member
      // iterated later overwrite the earlier one.
      out.renames.insert_or_assign(*id, value.get<std::string>());
    }
  }
  return out;
}

RenameMap load_renames() {
  const fs::path path = renames_file_path();
  auto bytes = os::read_file(path);
  if (!bytes) {
    // A missing file means no renames yet, so nothing is printed.
    if (bytes.error() == std::errc::no_such_file_or_directory) return {};
    // A passing fault (a file held open elsewhere) may let a second read through.
    fmt::print(stderr, "Could not read the renames in {}: {}; {}\n", quote_path(path),
               os_error_text(bytes.error()), keep_copy(path, os::read_file(path)));
    return {};
  }
  auto read = parse_renames_json(*bytes);
  if (!read) {
    fmt::print(stderr, "Could not read the renames in {}: {}; {}\n", quote_path(path),
               read.error().message(), keep_copy(path, bytes));
    return {};
  }
  if (read->skipped > 0) {
    // Example: three skips print "Skipped 3 of the renames in <path> (<first fault>, among
    // others); kept a copy in <path>.bak".
    fmt::print(stderr, "Skipped {} of the renames in {} ({}{}); {}\n", read->skipped,
               quote_path(path), read->first_fault, read->skipped > 1 ? ", among others" : "",
               keep_copy(path, bytes));
  }
  return std::move(read->renames);
}

std::string renames_json_text(const RenameMap& renames) {
  nlohmann::json object = nlohmann::json::object();
  // std::to_string gives plain decimal with no sign or leading zeros, which app_id_from_name reads
  // back.
  for (const auto& [id, name] : renames) object[std::to_string(id)] = name;
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status write_renames(const RenameMap& renames) {
  return write_config_folder_file(renames_file_path(), renames_json_text(renames));
}

std::expected<void, std::error_code> write_renames_file(const RenameMap& renames) {
  const std::filesystem::path path = renames_file_path();
  std::error_code error;
  // Errors from creating the folder or writing the file are returned as raw error codes instead of
  // formatted reports.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(error);
  if (auto written = os::write_file_atomically(path, renames_json_text(renames)); !written) {
    return std::unexpected(written.error().error);
  }
  return {};
}

}  // namespace kelpo
