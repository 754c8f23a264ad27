// A real SQLite database written by libsqlite3, for scanners that read a
// launcher's database. Header only: a test target that uses it links
// SQLite::SQLite3.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelpo::testing {

class SqliteFile {
 public:
  // Opens (creating when missing) the database file `path`.
  explicit SqliteFile(const std::filesystem::path& path) {
    if (sqlite3_open(path.string().c_str(), &db_) != SQLITE_OK) {
      throw std::runtime_error("cannot open test database " + path.string());
    }
  }
  ~SqliteFile() { sqlite3_close(db_); }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Runs one or more statements; throws with SQLite's message on failure.
  SqliteFile& run(const std::string& statements) {
    char* error = nullptr;
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "unknown";
      sqlite3_free(error);
      throw std::runtime_error("test SQL failed: " + message);
    }
    return *this;
  }

  // Inserts one row whose single parameter `?` is bound to `text` as TEXT
  // (any bytes, NUL included).
  SqliteFile& insert_text(const std::string& statement, std::string_view text) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, statement.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("test SQL failed: ") + sqlite3_errmsg(db_));
    }
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (step != SQLITE_DONE) throw std::runtime_error("test SQL insert failed");
    return *this;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kelpo::testing
