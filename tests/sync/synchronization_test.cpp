/*
 * Tests synchronize_shortcuts, which merges the scanned platforms' games into every Steam user's
 * shortcuts.vdf. It drops the program's stale shortcuts, carries play data over from the ones it
 * replaces, and applies renames, left-out ids and skipped or unwritable users. For failed scans it
 * keeps shortcuts according to the last-scan record, and it can write collections. Most cases sit
 * in a Scenario table: each scenario seeds two users, runs the sync while capturing both output
 * streams and the progress channel, then checks the files through describe() texts and byte
 * comparisons. Further tests cover running the same import twice, which fields pass from a
 * replaced shortcut, the printed lines, no users or no Steam, failure reports, the ownership
 * marker and duration formatting.
 */
#include "sync/synchronization.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "steam/collections.h"
#include "steam_fixture.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using kelpo::testing::app_id_of;
using kelpo::testing::game;
using kelpo::testing::own;
using kelpo::testing::ScopedEnv;
using kelpo::testing::SteamFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Renders a record as "name t=<play time>" followed by " hidden", " own" and " +<field>" for each
// extra field, so a whole file can be expected as short strings; a hidden, marked Alpha played at
// 4 reads "Alpha t=4 hidden own".
std::string describe(const ShortcutRecord& record) {
  std::string text = fmt::format("{} t={}", record.app_name, record.last_play_time);
  if (record.is_hidden) text += " hidden";
  if (is_own_shortcut(record)) text += " own";
  for (const ExtraField& field : record.extra_fields) text += " +" + field.name;
  return text;
}

// Applies describe to each record, keeping file order, since the expectations depend on that
// order.
std::vector<std::string> describe(const std::vector<ShortcutRecord>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(describe(record));
  return texts;
}

// Names a progress value for a prefix comparison; any alternative other than FoundGames, Error and
// Idle falls back to its variant index.
std::string describe(const ImportProgress& value) {
  if (auto* found = std::get_if<progress::FoundGames>(&value)) return fmt::format("FoundGames {}", found->count);
  if (auto* error = std::get_if<progress::Error>(&value)) return "Error " + error->text;
  if (std::holds_alternative<progress::Idle>(value)) return "Idle";
  return fmt::format("other {}", value.index());
}

// The JSON cloud-storage file in which the collections tests write and read a user's collections.
fs::path cloud_file(const SteamFixture& steam, const std::string& id) {
  return steam.user_folder(id) / "config" / "cloudstorage" / "cloud-storage-namespace-1.json";
}

// "Name: id id" for each collection in the user's cloud file.
std::vector<std::string> collections_of(const SteamFixture& steam, const std::string& id) {
  std::vector<std::string> texts;
  // The file is a JSON array; the second element of each entry holds a "value" string that is
  // itself JSON with "name" and "added", so two levels are parsed.
  const nlohmann::json list = nlohmann::json::parse(kelpo::testing::read_file(cloud_file(steam, id)));
  for (const auto& entry : list) {
    const nlohmann::json value = nlohmann::json::parse(entry.at(1).at("value").get<std::string>());
    std::string text = value.at("name").get<std::string>() + ":";
    for (const auto& app_id : value.at("added")) text += fmt::format(" {}", app_id.get<std::uint64_t>());
    texts.push_back(text);
  }
  return texts;
}

// The same shortcut under the name the user gave it (exe kept), as an
// earlier import wrote a renamed game.
ShortcutRecord renamed(ShortcutRecord record, const std::string& new_name) {
  record.app_name = new_name;
  // The app id is computed again from the new name, since a shortcut's id follows its name and
  // exe.
  record.app_id = shortcut_app_id(record);
  return record;
}

ShortcutRecord with_sort_name(ShortcutRecord record) {
  // Adds a sortas text field to extra_fields, which describe() shows as " +sortas", to check that
  // such fields stay or travel with play data.
  record.extra_fields.push_back({"sortas", FieldKind::Text, "Sort Me", 0});
  return record;
}

// A shortcut the user made for a game, every field their own: an import must
// leave each of them as it is.
ShortcutRecord hand_made(const std::string& name, std::uint32_t last_play_time = 0) {
  ShortcutRecord record = game(name, last_play_time);
  record.start_dir = "D:\\Mine";
  record.icon = "D:\\icons\\" + name + ".ico";
  record.shortcut_path = "D:\\links\\" + name + ".lnk";
  record.launch_options = "-windowed -user";
  record.allow_overlay = false;
  record.open_vr = 1;
  // This devkit_game_id does not begin with the marker, so it does not make the record the
  // program's.
  record.devkit_game_id = "from another tool";
  record.tags = {"Favorites", "Kelpo"};  // not the marker: it differs in case
  return with_sort_name(std::move(record));
}

// One user's starting file and what the run must leave in it; the defaults are an empty list of
// shortcuts that must come out empty.
struct UserCase {
  std::vector<ShortcutRecord> shortcuts = {};
  // Indexes of Kelpo's shortcuts in `shortcuts` that must come out as the
  // very records that were read (position key aside), like every shortcut
  // the user made.
  std::vector<std::size_t> kept_as_read = {};
  std::string raw_file = {};  // when not empty, the file holds these bytes instead
  // The file's shortcuts after the run; with `unchanged` the file must be
  // byte-identical to what it was.
  std::vector<std::string> expected = {};
  bool unchanged = false;
};

// One sync run over two users: its inputs first, then what it must produce, where empty
// expectation fields mean no error, no failed users and no extra lines.
struct Scenario {
  const char* name;
  std::vector<UserCase> users;  // in the order Steam's folder listing gives them
  std::vector<PlatformShortcuts> platforms;
  std::vector<std::string> failed_platforms = {};
  // The previous scans' record, which maps each platform name to the app ids it imported and tells
  // a failed scan which shortcuts belong to it.
  LastScan last_scan = {};
  std::vector<std::size_t> skipped_users = {};  // indexes in listing order
  RenameMap renames = {};
  // App ids that become the settings' blacklisted games before the run.
  std::vector<std::uint32_t> left_out = {};
  bool create_collections = false;
  bool cloud_files = true;  // with create_collections: each user has a cloud file
  std::vector<NewCollection> collections_before = {};  // in each cloud file before the run
  // Users (indexes in listing order) whose shortcuts file cannot be written
  // (see run_with_unwritable_files); not empty: the run writes under that rule.
  std::vector<std::size_t> unwritable_users = {};

  std::string error = {};  // the run fails with a message ending so
  std::vector<std::size_t> failed_users = {};
  std::string last_progress = {};            // prefix of describe()
  std::vector<std::string> collections = {};  // every user's, with create_collections
  // The lines about shortcuts kept for failed scans ("Could not scan ..." and
  // "Keeping ..."), in order.
  std::vector<std::string> kept_lines = {};
  // The record of the last scans the run returns.
  std::optional<LastScan> next_scan = {};
  // Standard error holds these lines, each given by its start ("{0}" stands
  // for the first listed user's id, "{1}" for the second's), and nothing else.
  std::vector<std::string> errors = {};
};

// What one run produced, held as strings so that it can also come back from a child process as
// plain text.
struct Observation {
  std::string error = {};
  std::vector<std::string> failed_ids = {};
  std::string status = {};
  std::string last_progress = {};
  std::string stderr_text = {};
  std::string stdout_text = {};
  std::string next_scan = {};  // as last_scan.json would hold it
};

// Captures both output streams around the call and reads the channel's value afterwards. An error
// ends the observation early; otherwise it records the next scan as JSON text, the failed users'
// ids and the status message.
Observation run(const Scenario& scenario, const Settings& settings, const std::vector<std::string>& skipped) {
  auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  // Flushing before the capture keeps earlier buffered output out of the captured text.
  std::fflush(nullptr);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  auto result = synchronize_shortcuts(settings, scenario.platforms, scenario.failed_platforms, skipped, &sender,
                                      scenario.renames, scenario.last_scan);
  // Flushing again makes sure the sync's buffered prints land in the capture before it is read.
  std::fflush(nullptr);
  Observation seen;
  seen.stdout_text = ::testing::internal::GetCapturedStdout();
  seen.stderr_text = ::testing::internal::GetCapturedStderr();
  // read() gives the value the channel holds after the run, which is still the initial Idle if
  // nothing was sent.
  seen.last_progress = describe(receiver.read());
  if (!result) {
    seen.error = result.error().plain();
    return seen;
  }
  seen.next_scan = last_scan_json_text(result->last_scan);
  for (const auto& failure : result->failed_users) seen.failed_ids.push_back(failure.user.user_id);
  // status() fails only when some user failed; its message is what the table checks.
  if (auto status = result->status(); !status) seen.status = status.error().plain();
  return seen;
}

// The run while the files `unwritable` cannot be written (in a child process
// on POSIX); the observation comes back one field after another, each ended
// by a NUL.
Observation run_with_unwritable_files(const Scenario& scenario, const Settings& settings,
                                      const std::vector<std::string>& skipped,
                                      const std::vector<fs::path>& unwritable) {
  // In the child, the observation is flattened into six NUL-ended fields in a fixed order,
  // followed by one NUL-ended field per failed user id.
  const std::string text = kelpo::testing::run_with_unwritable_files(unwritable, [&] {
    const Observation seen = run(scenario, settings, skipped);
    std::string fields;
    for (const std::string* field :
         {&seen.error, &seen.status, &seen.last_progress, &seen.stderr_text, &seen.stdout_text, &seen.next_scan}) {
      fields += *field;
      fields += '\0';
    }
    for (const auto& id : seen.failed_ids) fields += id + '\0';
    return fields;
  });
  std::vector<std::string> fields;
  // Splits at each NUL; any text after the last NUL is dropped.
  for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(text.substr(start, end - start));
  }
  // Fewer than six fields means the child returned no observation, for example "child died" or
  // "pipe failed", and that whole text becomes the error.
  if (fields.size() < 6) return {.error = text};
  // The positional build follows Observation's member order: error, failed ids from the seventh
  // field on, status, last progress, standard error, standard output and next scan.
  return {fields[0], {fields.begin() + 6, fields.end()}, fields[1], fields[2], fields[3], fields[4], fields[5]};
}

// A sorted copy, used where an expected record lists several ids, which are given in ascending
// order here.
std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The same shortcut, its position key aside.
bool same_shortcut_record(ShortcutRecord a, const ShortcutRecord& b) {
  a.order = b.order;
  return a == b;
}

// The lines about shortcuts kept for failed scans.
std::vector<std::string> kept_lines(const std::string& printed) {
  // Looks only at complete lines: text after the last newline is never examined.
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = printed.substr(start, end - start);
    if (line.starts_with("Could not scan") || line.starts_with("Keeping")) lines.push_back(line);
  }
  return lines;
}

std::vector<Scenario> scenarios() {
  // The app ids the expectations name: alpha and beta from the plain games, and remastered as the
  // id Alpha's exe gets under its new name.
  const std::uint32_t alpha = app_id_of("Alpha");
  const std::uint32_t beta = app_id_of("Beta");
  const ShortcutRecord renamed_alpha = game("Alpha Remastered");
  // The renamed game's app id: Alpha's exe with the new name.
  const std::uint32_t remastered = calculate_app_id(game("Alpha").exe, "Alpha Remastered");

  std::vector<Scenario> list;
  // User 0 has a hand-made Alpha with the imported id as well as the program's Alpha. The
  // hand-made one wins, the marked duplicate is dropped and no Alpha is added, while user 1's two
  // marked Alphas of equal time merge into the first.
  list.push_back({
      .name = "a hand-made shortcut with an imported app id stays as it is; that user does not get the game",
      .users = {{.shortcuts = {hand_made("Alpha", 5), game("Mine", 1), own("Alpha", 9)},
                 .expected = {"Alpha t=5 +sortas", "Mine t=1"}},
                {.shortcuts = {own("Alpha", 4, true), own("Alpha", 4, false)},
                 .expected = {"Alpha t=4 hidden own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .create_collections = true,
      .last_progress = "FoundGames 1",
      .collections = {fmt::format("Epic: {}", alpha)},  // it still counts in its platform's collection
      .next_scan = LastScan{{"Epic", {alpha}}},
  });
  // Among marked duplicates the highest last_play_time decides, 9 over 5 for user 0; user 1's tie
  // at 4 keeps the first in the file, the hidden one.
  list.push_back({
      .name = "the newest play data wins; the first in the file among equal times",
      .users = {{.shortcuts = {own("Alpha", 5, true), own("Alpha", 9), own("Alpha", 9, true)},
                 .expected = {"Alpha t=9 own"}},
                {.shortcuts = {own("Alpha", 4, true), own("Alpha", 4, false)},
                 .expected = {"Alpha t=4 hidden own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .last_progress = "FoundGames 1",
  });
  // Gone is the program's and not imported, so it is removed; each user's Alpha keeps that user's
  // own play time.
  list.push_back({
      .name = "two users keep their own play data for one game",
      .users = {{.shortcuts = {own("Alpha", 3, true), own("Gone", 2)}, .expected = {"Alpha t=3 hidden own"}},
                {.shortcuts = {game("Mine"), own("Alpha", 8)}, .expected = {"Mine t=0", "Alpha t=8 own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .last_progress = "FoundGames 1",
  });
  // The rename gives the written shortcut Alpha Remastered's name and the id computed from it. For
  // user 0 it takes t=7 and hidden from the old Alpha and is placed after Mine.
  list.push_back({
      .name = "a renamed game keeps its play data through the old app id; new id in the collection",
      .users = {{.shortcuts = {own("Alpha", 7, true), game("Mine")},
                 .expected = {"Mine t=0", "Alpha Remastered t=7 hidden own"}},
                {.shortcuts = {}, .expected = {"Alpha Remastered t=0 own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .renames = {{alpha, "Alpha Remastered"}},
      .create_collections = true,
      .last_progress = "FoundGames 1",
      .collections = {fmt::format("Epic: {}", remastered)},
  });
  // Alpha is left out under its platform id, so its old shortcut goes and FoundGames counts only
  // Beta, yet the collection still lists both ids.
  list.push_back({
      .name = "left out before renaming: not written, not counted, still in the collection",
      .users = {{.shortcuts = {own("Alpha", 4)}, .expected = {"Beta t=0 own"}},
                {.shortcuts = {}, .expected = {"Beta t=0 own"}}},
      .platforms = {{"Epic", {game("Alpha"), game("Beta")}}, {"GOG", {}}},
      .left_out = {alpha},
      .create_collections = true,
      .last_progress = "FoundGames 1",
      .collections = {fmt::format("Epic: {} {}", alpha, beta)},
  });
  // Left out by the renamed id: the user's unmarked Alpha Remastered stays as the only record, and
  // nothing is written for user 1.
  list.push_back({
      .name = "left out after renaming: the disconnected renamed shortcut stays alone",
      .users = {{.shortcuts = {game("Alpha Remastered", 6)}, .expected = {"Alpha Remastered t=6"}},
                {.shortcuts = {}, .expected = {}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .renames = {{alpha, "Alpha Remastered"}},
      .left_out = {remastered},
      .last_progress = "FoundGames 0",
  });
  // Every marked shortcut is dropped while the user's three keep their relative order, and with no
  // games imported no collection is written.
  list.push_back({
      .name = "an empty import removes the own shortcuts and keeps the user's order",
      .users = {{.shortcuts = {game("Mine 1"), own("Old"), game("Mine 2"), own("Older"), game("Mine 3")},
                 .expected = {"Mine 1 t=0", "Mine 2 t=0", "Mine 3 t=0"}},
                {.shortcuts = {own("Old")}, .expected = {}}},
      .platforms = {{"Epic", {}}},
      .create_collections = true,
      .last_progress = "FoundGames 0",
      .collections = {},
  });
  // A platform failed and there is no record, so marked shortcuts that neither the import nor a
  // left-out id accounts for, here Gog Game for both users, are kept. Banned, Delta and Gamma go
  // as left out, and user 0's two marked Alphas merge into the renamed one with t=2.
  list.push_back({
      .name = "a failed scan without a record keeps the own shortcuts it cannot replace",
      .users = {{.shortcuts = {own("Gog Game", 5, true), game("Mine"), own("Alpha", 2), own("Banned"),
                               own("Alpha"), renamed(own("Delta", 4), "Delta Deluxe"), own("Gamma", 3)},
                 .kept_as_read = {0},
                 .expected = {"Gog Game t=5 hidden own", "Mine t=0", "Alpha Remastered t=2 own"}},
                {.shortcuts = {own("Gog Game", 1)},
                 .kept_as_read = {0},
                 .expected = {"Gog Game t=1 own", "Alpha Remastered t=0 own"}}},
      // Delta is left out under its platform's app id, Gamma under the id of
      // its new name; their earlier shortcuts carry the other id and go all
      // the same.
      .platforms = {{"Epic", {game("Alpha"), game("Delta"), game("Gamma")}}},
      .failed_platforms = {"GOG"},
      .renames = {{alpha, "Alpha Remastered"},
                  {app_id_of("Delta"), "Delta Deluxe"},
                  {app_id_of("Gamma"), "Gamma Plus"}},
      .left_out = {app_id_of("Banned"), app_id_of("Delta"), calculate_app_id(game("Gamma").exe, "Gamma Plus")},
      .create_collections = true,
      .last_progress = "FoundGames 1",
      // The platforms that scanned are written; GOG never had one.
      .collections = {fmt::format("Epic: {} {} {}", remastered, calculate_app_id(game("Delta").exe, "Delta Deluxe"),
                                  calculate_app_id(game("Gamma").exe, "Gamma Plus"))},
      .kept_lines = {"Keeping 1 shortcuts of earlier imports from unknown platforms until every platform scans"},
      .next_scan = LastScan{{"Epic", sorted({remastered, calculate_app_id(game("Delta").exe, "Delta Deluxe"),
                                             calculate_app_id(game("Gamma").exe, "Gamma Plus")})}},
  });
  // With a record, the failed platform keeps the marked shortcuts it lists, except Gog Three,
  // which is left out. Stale Epic goes because its platform scanned, and Itch One goes because its
  // platform neither scanned nor failed. Old Unknown, in no record, is kept while scans fail, and
  // the failed platform's collection from before stays.
  list.push_back({
      .name = "a failed scan keeps what the record names for it; the stale shortcuts of the others go",
      .users = {{.shortcuts = {own("Gog One", 3, true), hand_made("Mine"), own("Stale Epic", 2), own("Itch One"),
                               own("Old Unknown"), own("Alpha", 7)},
                 .kept_as_read = {0, 4},
                 .expected = {"Gog One t=3 hidden own", "Mine t=0 +sortas", "Old Unknown t=0 own", "Alpha t=7 own",
                              "Beta t=0 own"}},
                {.shortcuts = {own("Gog Two"), own("Gog Three"), own("Beta", 6), own("Gog One", 8)},
                 .kept_as_read = {0, 3},
                 .expected = {"Gog Two t=0 own", "Gog One t=8 own", "Alpha t=0 own", "Beta t=6 own"}}},
      .platforms = {{"Epic", {game("Alpha"), game("Beta")}}},
      // Amazon has no record and Ubisoft Connect nothing left in any file:
      // no line for them.
      .failed_platforms = {"Amazon", "GOG", "Ubisoft Connect"},
      .last_scan = {{"Epic", {alpha, app_id_of("Stale Epic")}},
                    {"GOG", {app_id_of("Gog One"), app_id_of("Gog Two"), app_id_of("Gog Three"), beta}},
                    {"Ubisoft Connect", {app_id_of("Ubi One")}},
                    {"itch", {app_id_of("Itch One")}}},
      .left_out = {app_id_of("Gog Three")},
      .create_collections = true,
      .collections_before = {{"GOG", {app_id_of("Gog One"), app_id_of("Gog Two")}}, {"Epic", {app_id_of("Stale Epic")}}},
      .last_progress = "FoundGames 2",
      .collections = {fmt::format("GOG: {} {}", app_id_of("Gog One"), app_id_of("Gog Two")),
                      fmt::format("Epic: {} {}", alpha, beta)},
      .kept_lines = {"Could not scan GOG: keeping its 2 shortcuts from the last import",
                     "Keeping 1 shortcuts of earlier imports from unknown platforms until every platform scans"},
      .next_scan = LastScan{{"Epic", sorted({alpha, beta})},
                            {"GOG", {app_id_of("Gog One"), app_id_of("Gog Two"), app_id_of("Gog Three"), beta}},
                            {"Ubisoft Connect", {app_id_of("Ubi One")}}},
  });
  // With every scan fine, Gog One goes though the record names it, and Old Unknown goes too. User
  // 0's hand-made Alpha stands in the import's place, and the empty platform still gets an empty
  // entry in the next record.
  list.push_back({
      .name = "every scan fine: every earlier shortcut of Kelpo's that is not imported goes, record or not",
      .users = {{.shortcuts = {own("Gog One"), own("Old Unknown"), hand_made("Alpha")}, .expected = {"Alpha t=0 +sortas"}},
                {.shortcuts = {}, .expected = {"Alpha t=0 own"}}},
      .platforms = {{"Epic", {game("Alpha")}}, {"GOG", {}}},
      .last_scan = {{"GOG", {app_id_of("Gog One")}}},
      .last_progress = "FoundGames 1",
      .next_scan = LastScan{{"Epic", {alpha}}, {"GOG", {}}},
  });
  // Each user's sortas field stays with that user's play data, on Alpha for user 0 and Beta for
  // user 1, and the other imported game is added without it.
  list.push_back({
      .name = "fields Steam added travel with the play data",
      .users = {{.shortcuts = {with_sort_name(own("Alpha", 3))}, .expected = {"Alpha t=3 own +sortas", "Beta t=0 own"}},
                {.shortcuts = {with_sort_name(own("Beta", 1))}, .expected = {"Alpha t=0 own", "Beta t=1 own +sortas"}}},
      .platforms = {{"Epic", {game("Alpha")}}, {"GOG", {game("Beta")}}},
      .last_progress = "FoundGames 2",
  });
  // The explicit length keeps the embedded NUL bytes. The second file cannot be parsed, so the run
  // fails and neither file is written, not even the first one, which parsed.
  list.push_back({
      .name = "a read failure of the second user writes nothing for anybody",
      .users = {{.shortcuts = {own("Alpha", 3), game("Mine")}, .unchanged = true},
                {.raw_file = std::string("\0shortcuts\0garbage", 18), .unchanged = true}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .create_collections = true,
      .error = ". Nothing was imported and the file was left as it is.",
      .last_progress = "FoundGames 1",
  });
  // User 0 is passed as skipped, so its unreadable bytes do not fail the run as in the scenario
  // above, and user 1 is still synchronised.
  list.push_back({
      .name = "a user whose file could not be backed up is neither read nor written",
      .users = {{.raw_file = "not a shortcuts file", .unchanged = true},
                {.shortcuts = {own("Old")}, .expected = {"Alpha t=0 own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .skipped_users = {0},
      .create_collections = true,
      .last_progress = "FoundGames 1",
      .collections = {fmt::format("Epic: {}", alpha)},
  });
  // User 0's big file cannot be written under the limit: it stays byte-identical, is returned as a
  // failed user and printed on standard error, and the last progress is the error, while user 1 is
  // still written.
  list.push_back({
      .name = "a write failure of the first user: the second is still written, the failure returned",
      .users = {{.shortcuts = kelpo::testing::many_hand_made(), .unchanged = true},
                {.shortcuts = {game("Mine")}, .expected = {"Mine t=0", "Alpha t=0 own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .unwritable_users = {0},
      .failed_users = {0},
      .last_progress = "Error " + kelpo::testing::unwritable_shortcuts_failure(),
      .errors = {"Failed to save shortcuts for user {0}: " + kelpo::testing::unwritable_shortcuts_failure()},
  });
  // Without a cloud file the collections write fails once for each user; those two lines are the
  // only standard error, and both users' shortcuts are saved.
  list.push_back({
      .name = "collections that cannot be written: one line per user, the shortcuts still written",
      .users = {{.shortcuts = {own("Old")}, .expected = {"Alpha t=0 own"}},
                {.shortcuts = {}, .expected = {"Alpha t=0 own"}}},
      .platforms = {{"Epic", {game("Alpha")}}},
      .create_collections = true,
      .cloud_files = false,  // and no browser store either
      .last_progress = "FoundGames 1",
      .errors = {"Could not write collections, make sure steam is shut down\n",
                 "Could not write collections, make sure steam is shut down\n"},
  });
  return list;
}

TEST(SynchronizeShortcuts, Scenarios) {
  // Unsets LOCALAPPDATA for the test's duration, so no location outside the fixture is found
  // through it.
  ScopedEnv no_local_app_data("LOCALAPPDATA", std::nullopt);
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    SteamFixture steam;
    // Both user folders exist before any file is added, so the listing sets which id comes first,
    // and each UserCase is then matched to that listed order.
    steam.add_user_without_file("100");
    steam.add_user_without_file("200");
    const std::vector<std::string> ids = steam.listed_user_ids();
    // Every scenario describes exactly as many users as the listing finds.
    ASSERT_EQ(ids.size(), scenario.users.size());
    std::map<std::string, std::string> before;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const UserCase& user = scenario.users[i];
      if (user.raw_file.empty()) {
        steam.add_user(ids[i], user.shortcuts);
      } else {
        steam.add_user_bytes(ids[i], user.raw_file);
      }
      // The bytes before the run, kept for the byte-identical checks and for parsing the original
      // records later.
      before[ids[i]] = steam.bytes(ids[i]);
      if (scenario.create_collections && scenario.cloud_files) {
        // An empty JSON array gives write_collections a file to update, and the scenario's earlier
        // collections are then put into it.
        kelpo::testing::write_file(cloud_file(steam, ids[i]), "[]");
        ASSERT_TRUE(write_collections(collections_place(steam.settings().steam), ids[i], scenario.collections_before));
      }
    }
    Settings settings = steam.settings();
    settings.blacklisted_games = scenario.left_out;
    settings.steam.create_collections = scenario.create_collections;

    std::vector<std::string> skipped;
    for (std::size_t index : scenario.skipped_users) skipped.push_back(ids[index]);
    std::vector<fs::path> unwritable;
    for (std::size_t index : scenario.unwritable_users) unwritable.push_back(steam.shortcuts_file(ids[index]));
    // Only scenarios with unwritable users go through run_with_unwritable_files; all others run in
    // this process.
    const Observation seen = unwritable.empty() ? run(scenario, settings, skipped)
                                                : run_with_unwritable_files(scenario, settings, skipped, unwritable);

    if (scenario.error.empty()) {
      EXPECT_EQ(seen.error, "");
    } else {
      EXPECT_THAT(seen.error, ::testing::EndsWith(scenario.error));
    }
    std::vector<std::string> expected_failed;
    for (std::size_t index : scenario.failed_users) expected_failed.push_back(ids[index]);
    EXPECT_EQ(seen.failed_ids, expected_failed);
    if (expected_failed.empty()) {
      EXPECT_EQ(seen.status, "");
    } else {
      // The status is checked only for a prefix naming the first failed user's id.
      EXPECT_THAT(seen.status, StartsWith("Failed to save shortcuts for user " + expected_failed[0] + ": "));
    }
    EXPECT_THAT(seen.last_progress, StartsWith(scenario.last_progress));

    // Every expected line, in order, at the start of a line of its own.
    std::string unmatched = seen.stderr_text;
    for (std::string line : scenario.errors) {
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        // Replaces each "{i}" with the i-th listed id, so "{0}" becomes the first listed user's
        // id.
        for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), ids[i]);
      }
      ASSERT_THAT(unmatched, StartsWith(line)) << "standard error: " << seen.stderr_text;
      // Drops the matched line: each expected line uses up one whole line, so the errors must
      // appear in the given order with nothing between them.
      const std::size_t end = unmatched.find('\n');
      unmatched = end == std::string::npos ? "" : unmatched.substr(end + 1);
    }
    EXPECT_EQ(unmatched, "") << "unexpected lines on standard error";
    EXPECT_EQ(kept_lines(seen.stdout_text), scenario.kept_lines) << seen.stdout_text;
    // A scenario without next_scan does not check the returned record.
    if (scenario.next_scan) {
      EXPECT_EQ(seen.next_scan, last_scan_json_text(*scenario.next_scan));
    }

    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE("user " + std::to_string(i));
      const UserCase& user = scenario.users[i];
      if (user.unchanged) {
        EXPECT_TRUE(steam.bytes(ids[i]) == before[ids[i]]) << "the file must be byte-identical";
        continue;
      }
      const std::vector<ShortcutRecord> after = steam.shortcuts(ids[i]);
      EXPECT_EQ(describe(after), user.expected);
      // What the user made, and what a failed scan keeps, is the very record
      // that was read, and is written back as the very bytes it was read from.
      const auto read_before = parse_shortcuts_file(before[ids[i]]);
      ASSERT_TRUE(read_before.has_value());
      for (std::size_t k = 0; k < user.shortcuts.size(); ++k) {
        const ShortcutRecord& before_record = user.shortcuts[k];
        // A record counts as kept when the user made it or its index is in kept_as_read; the
        // program's other records may be merged or replaced and are not checked here.
        const bool kept = !is_own_shortcut(before_record) ||
                          std::find(user.kept_as_read.begin(), user.kept_as_read.end(), k) != user.kept_as_read.end();
        if (!kept) continue;
        EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                                [&](const ShortcutRecord& record) {
                                  return same_shortcut_record(before_record, record);
                                }))
            << before_record.app_name << " must stay exactly as it was";
        // A file given as raw bytes has no parsed originals to compare, so the byte check is
        // skipped for it.
        if (!user.raw_file.empty()) continue;
        ASSERT_LT(k, read_before->size());
        // original.bytes holds a record's bytes as they were read, and some written record must
        // carry exactly those bytes.
        const std::string_view stored = (*read_before)[k].original.bytes;
        EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                                [&](const ShortcutRecord& record) { return record.original.bytes == stored; }))
            << before_record.app_name << " must be written back byte for byte";
      }
      for (const ShortcutRecord& record : after) {
        // A record's app id follows its name, so a renamed or merged record with a stale id fails
        // here.
        EXPECT_EQ(record.app_id, shortcut_app_id(record)) << record.app_name << " carries its name's app id";
      }
      // Collections are compared only when they were written and the run did not fail.
      if (scenario.create_collections && scenario.cloud_files && seen.error.empty()) {
        EXPECT_EQ(collections_of(steam, ids[i]), scenario.collections);
      }
    }
  }
}

// Two runs with the same input must leave each user's file byte-identical, including a user with
// an empty list and one with no file at all.
TEST(SynchronizeShortcuts, SameImportTwiceGivesIdenticalFiles) {
  ScopedEnv no_local_app_data("LOCALAPPDATA", std::nullopt);
  SteamFixture steam;
  steam.add_user("100", {game("Mine", 3), with_sort_name(own("Alpha", 9, true)), game("Beta", 2), own("Old")});
  steam.add_user("200", {});
  steam.add_user_without_file("300");
  Settings settings = steam.settings();
  // Gamma is left out, so it never appears; Delta is written as Delta Deluxe; and the marked Old,
  // which no platform imports, is dropped.
  settings.blacklisted_games = {app_id_of("Gamma")};
  const std::vector<PlatformShortcuts> platforms = {{"Epic", {game("Alpha"), game("Gamma")}},
                                                    {"GOG", {game("Beta"), game("Delta")}}};
  const RenameMap renames = {{app_id_of("Delta"), "Delta Deluxe"}};

  ASSERT_TRUE(synchronize_shortcuts(settings, platforms, {}, {}, nullptr, renames).has_value());
  std::map<std::string, std::string> first;
  for (const char* id : {"100", "200", "300"}) first[id] = steam.bytes(id);
  ASSERT_TRUE(synchronize_shortcuts(settings, platforms, {}, {}, nullptr, renames).has_value());
  for (const char* id : {"100", "200", "300"}) {
    EXPECT_TRUE(steam.bytes(id) == first[id]) << "user " << id << " changed on the second run";
  }
  // The user's Mine and Beta keep their places ahead of the imports; the imported Beta matches the
  // user's unmarked Beta, so that record stays and no new Beta is added.
  EXPECT_EQ(describe(steam.shortcuts("100")),
            (std::vector<std::string>{"Mine t=3", "Beta t=2", "Alpha t=9 hidden own +sortas",
                                      "Delta Deluxe t=0 own"}));
}

// Only the play data (and fields Steam added) pass from the shortcut that an
// imported one replaces; everything else is the platform's, and the marker is
// set whatever the platform put there.
TEST(SynchronizeShortcuts, CarriesThePlayDataAndNothingElse) {
  ScopedEnv no_local_app_data("LOCALAPPDATA", std::nullopt);
  const std::uint32_t alpha = app_id_of("Alpha");

  ShortcutRecord imported = game("Alpha");
  imported.start_dir = "C:\\Games\\New";
  imported.icon = "C:\\Games\\new.ico";
  imported.launch_options = "-new";
  // None of the platform's tags equals the marker, and its devkit_game_id is not the marker
  // either; the expected record carries the marker in devkit_game_id.
  imported.tags = {"EGS", "Ready TO Play", "Installed"};
  imported.devkit_game_id = "from the platform";

  // A shortcut of the same game whose every field differs from the import.
  auto played = [](ShortcutRecord record) {
    record.start_dir = "D:\\Old";
    record.icon = "D:\\old.png";
    record.shortcut_path = "D:\\old.lnk";
    record.launch_options = "-old";
    record.is_hidden = true;
    record.allow_desktop_config = false;
    record.allow_overlay = false;
    record.open_vr = 1;
    record.devkit = 1;
    record.devkit_game_id = "kelpo-old";
    record.devkit_override_app_id = 7;
    record.last_play_time = 1'700'000'000;
    record.tags = {"favorite", "kelpo"};
    return with_sort_name(std::move(record));
  };

  struct Case {
    const char* name;
    ShortcutRecord existing;
    RenameMap renames;
  };
  // played() sets devkit_game_id to "kelpo-old", which begins with the marker, so in both cases
  // the existing record is the program's and can be replaced.
  const std::vector<Case> cases = {
      {"same app id", played(game("Alpha")), {}},
      {"through the old app id of a renamed game", played(own("Alpha")), {{alpha, "Alpha Remastered"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteamFixture steam;
    steam.add_user("100", {game("Mine"), c.existing});
    const std::vector<PlatformShortcuts> platforms = {{"Epic", {imported}}};
    ASSERT_TRUE(synchronize_shortcuts(steam.settings(), platforms, {}, {}, nullptr, c.renames).has_value());

    // The expected record is the platform's, renamed when the case renames. Only is_hidden,
    // allow_desktop_config, allow_overlay, open_vr, last_play_time and the extra fields come from
    // the old record; its devkit, override id, icon, paths, options and tags do not.
    ShortcutRecord expected = imported;
    if (!c.renames.empty()) expected = renamed(expected, "Alpha Remastered");
    // The record's second place in the file, after Mine, gives it the position key "1".
    expected.order = "1";
    expected.devkit_game_id = "kelpo";
    expected.is_hidden = true;
    expected.allow_desktop_config = false;
    expected.allow_overlay = false;
    expected.open_vr = 1;
    expected.last_play_time = 1'700'000'000;
    expected.extra_fields = c.existing.extra_fields;
    const std::vector<ShortcutRecord> after = steam.shortcuts("100");
    // Mine stays first and the replaced record is the only other entry: no copy of the old record
    // is left beside it.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].app_name, "Mine");
    EXPECT_EQ(after[1], expected);
  }
}

// Whether the last line ends "in: " with a number and its unit (s, ms, µs or
// ns). Checked by hand: MinGW's regular expressions cannot hold "µ".
bool ends_with_a_duration(std::string_view printed) {
  const std::size_t at = printed.rfind("in: ");
  if (at == std::string_view::npos) return false;
  std::string_view rest = printed.substr(at + 4);
  // The number must not be empty and something must follow it; "in: 850.1ms\n" leaves "ms\n" after
  // the digits.
  const std::size_t unit = rest.find_first_not_of("0123456789.");
  if (unit == 0 || unit == std::string_view::npos) return false;
  rest.remove_prefix(unit);
  // The rest must be exactly a unit and the newline, so the duration has to be on the last line.
  return rest == "s\n" || rest == "ms\n" || rest == "µs\n" || rest == "ns\n";
}

TEST(SynchronizeShortcuts, PrintedLines) {
  ScopedEnv no_local_app_data("LOCALAPPDATA", std::nullopt);
  SteamFixture steam;
  steam.add_user("100", {game("Mine"), own("Old")});
  Settings settings = steam.settings();
  settings.steam.create_collections = true;
  // An empty JSON array in the cloud file lets the collections be written.
  kelpo::testing::write_file(cloud_file(steam, "100"), "[]");
  const std::vector<PlatformShortcuts> platforms = {{"Epic", {game("Alpha")}}};
  const RenameMap renames = {{app_id_of("Alpha"), "Alpha Remastered"}};

  ::testing::internal::CaptureStdout();
  auto result = synchronize_shortcuts(settings, platforms, {}, {}, nullptr, renames);
  std::fflush(stdout);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.has_value());
  const std::uint32_t new_id = calculate_app_id(game("Alpha").exe, "Alpha Remastered");
  // The exact start of the output: the rename line with the new id, one user with two shortcuts
  // read, two saved and one collection; the timing after "in: " is checked separately.
  EXPECT_THAT(printed, StartsWith(fmt::format("Appid: {} name: Alpha Remastered\n"
                                              "Found 1 user(s)\n"
                                              "Found 2 shortcuts for user: 100\n"
                                              "Saved 2 shortcuts\n"
                                              "Writing 1 collections \n"
                                              "Finished synchronizing games in: ",
                                              new_id)));
  // The duration varies from run to run, so only its shape is checked.
  EXPECT_TRUE(ends_with_a_duration(printed)) << printed;

  // Failed scans with nothing of theirs left to keep: no line about them,
  // and the collections of the platforms that scanned are written.
  ::testing::internal::CaptureStdout();
  const std::vector<std::string> failed = {"GOG", "itch"};
  ASSERT_TRUE(synchronize_shortcuts(settings, platforms, failed, {}, nullptr, renames).has_value());
  std::fflush(stdout);
  const std::string with_failure = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(with_failure, HasSubstr("Found 1 user(s)\nFound 2 shortcuts for user: 100\n"));
  EXPECT_THAT(with_failure, ::testing::Not(HasSubstr("Could not scan")));
  EXPECT_THAT(with_failure, HasSubstr("Writing 1 collections \n"));
  EXPECT_EQ(collections_of(steam, "100"), std::vector<std::string>{fmt::format("Epic: {}", new_id)});

  // Every platform empty: the collections line with 0, and the earlier
  // collection is gone.
  ::testing::internal::CaptureStdout();
  const std::vector<PlatformShortcuts> empty = {{"Epic", {}}};
  ASSERT_TRUE(synchronize_shortcuts(settings, empty, {}, {}, nullptr, renames).has_value());
  std::fflush(stdout);
  // Only Mine is left to save: Old went in the first run and Alpha Remastered goes now.
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Saved 1 shortcuts\nWriting 0 collections \n"));
  EXPECT_TRUE(collections_of(steam, "100").empty());
}

TEST(SynchronizeShortcuts, NoUsersOrNoSteam) {
  SteamFixture steam;
  // userdata exists but is empty, so no user is found and the run still succeeds.
  std::filesystem::create_directories(steam.steam() / "userdata");
  auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  const std::vector<PlatformShortcuts> platforms = {{"Epic", {game("Alpha")}}};

  ::testing::internal::CaptureStdout();
  auto none = synchronize_shortcuts(steam.settings(), platforms, {}, {}, &sender, {});
  std::fflush(stdout);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Found 0 user(s)\n"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->users.empty());
  // Progress still reports the games found even with no user to write them to.
  EXPECT_EQ(describe(receiver.read()), "FoundGames 1");

  auto [sender2, receiver2] = make_watch_channel<ImportProgress>(progress::Idle{});
  Settings missing = steam.settings();
  // A location that does not exist fails before the users are listed.
  missing.steam.location = path_text(steam.steam() / "missing");
  auto failed = synchronize_shortcuts(missing, platforms, {}, {}, &sender2, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error().plain(), StartsWith("Steam folder not found at: "));
  EXPECT_EQ(describe(receiver2.read()), "Idle") << "nothing is sent before the users are found";
}

TEST(SynchronizeShortcuts, FailureReportNamesEveryFailedUser) {
  SyncResult result;
  // A result with no failed users reports success.
  EXPECT_TRUE(result.status().has_value());
  result.failed_users = {{SteamUser{"/u/1", "1", std::nullopt}, "disk full"},
                         {SteamUser{"/u/2", "2", std::nullopt}, "other"}};
  ASSERT_FALSE(result.status().has_value());
  // Both ids are listed, but only the first failure's text follows them.
  EXPECT_EQ(result.status().error().plain(), "Failed to save shortcuts for users 1, 2: disk full");
}

TEST(IsOwnShortcut, MarkerInTagsOrDevkitGameId) {
  struct Case {
    std::vector<std::string> tags;
    std::string devkit_game_id;
    bool own;
  };
  // A tag must equal the marker exactly, while devkit_game_id only has to begin with it:
  // "kelpo-epic" counts, but " kelpo" and "Kelpo" do not.
  const std::vector<Case> cases = {
      {{}, "", false},
      {{"Epic", "kelpo"}, "", true},
      {{"Kelpo", "KELPO", "kelpo "}, "", false},
      {{}, "kelpo", true},
      {{}, "kelpo-epic", true},
      {{}, "Kelpo", false},
      {{}, "kelp", false},
      {{}, " kelpo", false},
  };
  for (const Case& c : cases) {
    ShortcutRecord record = game("X");
    record.tags = c.tags;
    record.devkit_game_id = c.devkit_game_id;
    EXPECT_EQ(is_own_shortcut(record), c.own) << "devkit_game_id " << c.devkit_game_id << ", "
                                              << c.tags.size() << " tags";
  }
}

TEST(FormatRunDuration, LargestWholeUnitWithEverySignificantDecimal) {
  // Each count of nanoseconds is shown in the largest unit it reaches, with trailing zeros
  // dropped: 61'000'000'001 gives "61.000000001s", 1'500 gives "1.5µs" and 0 stays "0ns".
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {1'234'500'000, "1.2345s"}, {850'100'000, "850.1ms"}, {2'000'000'000, "2s"},
      {1'500, "1.5µs"},           {999, "999ns"},           {0, "0ns"},
      {1'000'000, "1ms"},         {61'000'000'001, "61.000000001s"},
  };
  for (const auto& [nanoseconds, text] : cases) EXPECT_EQ(format_run_duration(nanoseconds), text);
}

}  // namespace
}  // namespace kelpo
