/*
 * Finds the Amazon Games database and launcher under LOCALAPPDATA, then reads the installed games
 * with one SQLite query, stepping through it row by row. scan_amazon_games checks that both files
 * exist before read_amazon_games opens the database, and every row becomes an AmazonGame sharing
 * the one launcher path. The database and statement handles are held by unique_ptr deleters, so
 * each early return closes them.
 */
#include "platforms/amazon/amazon_scan.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

#include "core/text.h"
#include "os/environment.h"
#include "os/file_status.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledGamesQuery =
    "SELECT Id, ProductTitle FROM DbSet WHERE Installed = 1";

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// With a handle, SQLite's message describes its last failure; without one, only the result code's
// generic text is available.
std::unexpected<Report> sqlite_failure(sqlite3* db, int code) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return fail(fmt::format("{} (SQLite result code {})", message, code));
}

// A column's text form, or nothing for NULL (which has no text form).
std::optional<std::string> column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return std::nullopt;
  // Taken after sqlite3_column_text, so the byte count is that of the text form just fetched.
  const int size = sqlite3_column_bytes(statement, column);
  return lossy_utf8(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
}

fs::path amazon_folder(const std::string& local_app_data) {
  return path_from_text(local_app_data) / "Amazon Games";
}

}  // namespace

Result<std::vector<AmazonGame>> read_amazon_games(const fs::path& database, const fs::path& launcher) {
  const std::optional<std::string> path = unicode_path_text(database);
  // SQLite takes the path as a C string, so an inner NUL would silently shorten it.
  if (!path || path->find('\0') != std::string::npos) return fail("failed to process a path");

  sqlite3* raw_db = nullptr;
  // Read-only and without SQLITE_OPEN_CREATE: the file is the launcher's.
  const int opened = sqlite3_open_v2(path->c_str(), &raw_db, SQLITE_OPEN_READONLY, nullptr);
  // Wrapped before the result is checked: sqlite3_open_v2 can hand back a handle even when it
  // fails, and that handle must still be closed and supplies the error message.
  std::unique_ptr<sqlite3, CloseDatabase> db(raw_db);
  if (opened != SQLITE_OK) return sqlite_failure(db.get(), opened);

  sqlite3_stmt* raw_statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db.get(), kInstalledGamesQuery, -1, &raw_statement, nullptr);
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);
  if (prepared != SQLITE_OK) return sqlite_failure(db.get(), prepared);

  std::vector<AmazonGame> games;
  for (;;) {
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) break;
    // Any other result, such as a busy or corrupt database, fails the whole scan instead of
    // returning the rows read so far.
    if (step != SQLITE_ROW) return sqlite_failure(db.get(), step);
    auto id = column_text(statement.get(), 0);
    auto title = column_text(statement.get(), 1);
    if (!id || !title) continue;
    games.push_back(AmazonGame{std::move(*title), std::move(*id), launcher});
  }
  return games;
}

Result<std::vector<AmazonGame>> scan_amazon_games() {
  const std::optional<std::string> local_app_data = os::env_var("LOCALAPPDATA");
  if (!local_app_data) return fail("environment variable not found");
  const fs::path database =
      amazon_folder(*local_app_data) / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite";
  if (!os::path_exists(database)) {
    return fail(fmt::format("Amazon GameInstallInfo.sqlite not found at {}", path_text(database)));
  }
  const fs::path launcher = amazon_folder(*local_app_data) / "App" / "Amazon Games.exe";
  if (!os::path_exists(launcher)) {
    return fail(fmt::format("Could not find Amazon Games.exe at {}", path_text(launcher)));
  }
  return read_amazon_games(database, launcher);
}

}  // namespace kelpo
