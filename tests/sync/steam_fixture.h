// A Steam folder in a temp folder for the synchronisation tests: users with
// real shortcuts.vdf files, settings pointing at it, and small builders of
// shortcut records.
#pragma once

#include <signal.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "settings/settings.h"
#include "shortcuts_vdf/shortcut.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/utils.h"
#include "shortcuts_file_bytes.h"
#include "test_support.h"

namespace kelpo::testing {

// A shortcut as a platform or the user would make it: exe "<name>.exe".
inline ShortcutRecord game(const std::string& name, std::uint32_t last_play_time = 0, bool hidden = false) {
  ShortcutRecord record =
      to_shortcut_record(make_shortcut("0", name, "\"C:\\Games\\" + name + ".exe\"", "C:\\Games", "", "", ""));
  record.last_play_time = last_play_time;
  record.is_hidden = hidden;
  return record;
}

// The same game as Kelpo wrote it in an earlier import.
inline ShortcutRecord own(const std::string& name, std::uint32_t last_play_time = 0, bool hidden = false) {
  ShortcutRecord record = game(name, last_play_time, hidden);
  record.devkit_game_id = "kelpo";
  return record;
}

inline std::uint32_t app_id_of(const std::string& name) { return game(name).app_id; }

// Runs `body` while writing any of `unwritable` fails, and returns the text
// `body` returned. Tests run as root, so a write is made to fail the way each
// system allows:
// - POSIX: `body` runs in a child process whose files may not grow past
//   kWriteLimit bytes, as on a full disk, so each unwritable file must be
//   bigger than that (many_hand_made()) and every other file it writes
//   smaller. A child that dies gives "child died".
// - Windows: each unwritable file is held open for reading without delete
//   sharing, as Steam or a virus scanner may hold it, while `body` runs here:
//   the file can be read but not replaced.
inline constexpr std::size_t kWriteLimit = 64 * 1024;

#ifndef _WIN32
inline std::string run_with_unwritable_files(const std::vector<std::filesystem::path>&,
                                             const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "pipe failed";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit file_limit{kWriteLimit, kWriteLimit};
    setrlimit(RLIMIT_FSIZE, &file_limit);
    const std::string text = body();
    std::fflush(nullptr);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died";
  return text;
}

// How the failed write of an unwritable shortcuts file begins (the path
// follows): the full disk fails it while the bytes are written.
inline std::string unwritable_shortcuts_failure() { return "Failed to write shortcuts to "; }
#else
inline std::string run_with_unwritable_files(const std::vector<std::filesystem::path>& unwritable,
                                             const std::function<std::string()>& body) {
  std::vector<HANDLE> held;
  std::string text;
  for (const std::filesystem::path& path : unwritable) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      text = "cannot hold " + path.string() + " open";
      break;
    }
    held.push_back(file);
  }
  if (held.size() == unwritable.size()) text = body();
  for (const HANDLE file : held) CloseHandle(file);
  return text;
}

// How the failed write of an unwritable shortcuts file begins (the path
// follows): a file held open fails when its replacement is put in its place.
inline std::string unwritable_shortcuts_failure() { return "Failed to create shortcuts file at "; }
#endif

// The file's inode: a rewrite through the safe write (a rename over the
// file) changes it, so an unchanged inode proves the file was not rewritten.
// On Windows the file index plays the inode's part.
inline std::uint64_t inode_of(const std::filesystem::path& path) {
#ifdef _WIN32
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known) return 0;
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
#else
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_ino);
#endif
}

// Many hand-made shortcuts: a file too big for a small file size limit.
inline std::vector<ShortcutRecord> many_hand_made(int count = 3000) {
  std::vector<ShortcutRecord> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(to_shortcut_record(make_shortcut("0", "Hand made " + std::to_string(i),
                                                       "\"C:\\Hand made\\" + std::to_string(i) + ".exe\"",
                                                       "C:\\Hand made", "", "", "")));
  }
  return records;
}

class SteamFixture {
 public:
  std::filesystem::path steam() const { return temp_ / "Steam"; }
  std::filesystem::path user_folder(const std::string& id) const { return steam() / "userdata" / id; }
  std::filesystem::path shortcuts_file(const std::string& id) const {
    return user_folder(id) / "config" / "shortcuts.vdf";
  }

  void add_user(const std::string& id, const std::vector<ShortcutRecord>& shortcuts) {
    write_file(shortcuts_file(id), shortcuts_file_bytes(shortcuts));
  }
  void add_user_bytes(const std::string& id, std::string_view bytes) { write_file(shortcuts_file(id), bytes); }
  void add_user_without_file(const std::string& id) { std::filesystem::create_directories(user_folder(id)); }

  std::string bytes(const std::string& id) const { return read_file(shortcuts_file(id)); }

  // The user's shortcuts as the file now holds them.
  std::vector<ShortcutRecord> shortcuts(const std::string& id) const {
    const std::string data = bytes(id);
    auto views = parse_shortcuts_file(data);
    std::vector<ShortcutRecord> records;
    if (!views) return records;
    for (const auto& view : *views) records.push_back(to_shortcut_record(view));
    return records;
  }

  // The ids of the users as Steam's folder listing gives them.
  std::vector<std::string> listed_user_ids() const {
    std::vector<std::string> ids;
    if (auto users = find_steam_users(settings().steam)) {
      for (const auto& user : *users) ids.push_back(user.user_id);
    }
    return ids;
  }

  Settings settings() const {
    Settings settings;
    settings.steam.location = path_text(steam());
    return settings;
  }

 private:
  TempDir temp_;
};

}  // namespace kelpo::testing
