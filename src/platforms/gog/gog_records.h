// The JSON records GOG Galaxy leaves on disk: its configuration file
// config.json (where games are installed) and the info file in every game's
// folder ("goggame-{id}.info": the game's name, id and how to start it).
//
// Keys match exactly, case included, each field under its own name and
// Galaxy's camel-case name; other members are skipped; a field given twice,
// a missing required field or a value of the wrong type fails; null leaves an
// optional field absent. A record given as a JSON array of its fields' values
// in declared order is accepted too. Failures carry the JSON reader's text
// ("missing field `name` at line 1 column 2").
//
// Pure functions; call them from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace kelpo {

// config.json of GOG Galaxy.
struct GogConfig {
  std::optional<std::vector<std::string>> installation_paths;  // "installationPaths"
  std::optional<std::string> library_path;                     // "libraryPath"

  bool operator==(const GogConfig&) const = default;
};

// One way to start a game, as its info file lists it.
struct PlayTask {
  std::optional<std::string> category;  // "game", "launcher", "document", ...
  std::optional<bool> is_primary;       // "isPrimary"
  std::optional<std::string> name;
  std::optional<std::string> path;  // the program, relative to the game's folder
  std::string task_type;            // "type": "FileTask", "URLTask", ...; required
  std::optional<std::string> working_dir;  // "workingDir"
  std::optional<std::string> arguments;

  bool operator==(const PlayTask&) const = default;
};

// The content of a "goggame-{id}.info" file.
struct GogGame {
  std::string name;     // required
  std::string game_id;  // "gameId"; required
  std::optional<std::vector<PlayTask>> play_tasks;  // "playTasks"

  bool operator==(const GogGame&) const = default;
};

// Reads config.json's text; the report's message is the JSON reader's text.
Result<GogConfig> parse_gog_config(std::string_view json);

// Reads an info file's text; the report's message is the JSON reader's text.
Result<GogGame> parse_gog_game(std::string_view json);

// The task that starts the game: the first, in file order, that is primary
// (is_primary true), of type exactly "FileTask" and of category exactly
// "game" or "launcher". nullptr when none is.
const PlayTask* choose_play_task(const std::vector<PlayTask>& tasks);

}  // namespace kelpo
