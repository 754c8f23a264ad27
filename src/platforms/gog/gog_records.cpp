/*
 * Builds the JSON decoders for Galaxy's config.json and game info files, and picks the play task
 * that starts a game. Each decoder lists a record's fields, the keys each field accepts (its own
 * name and Galaxy's camel-case name) and whether it is required. The config and game decoders are
 * built once, in function-local statics, and reused. choose_play_task works on the play_tasks list
 * that the game decoder fills.
 */
#include "platforms/gog/gog_records.h"

#include "core/json_reader.h"

namespace kelpo {

namespace {

const json::Decoder<GogConfig>& config_decoder() {
  static const json::Decoder<GogConfig> decoder =
      json::Record<GogConfig>("GogConfig")
          .optional({"installation_paths", "installationPaths"}, &GogConfig::installation_paths,
                    json::list(json::string()))
          .optional({"library_path", "libraryPath"}, &GogConfig::library_path, json::string())
          .decoder();
  return decoder;
}

// Returned by value: it is called here only while game_decoder builds its static, so in practice
// it is built once.
json::Decoder<PlayTask> play_task_decoder() {
  return json::Record<PlayTask>("PlayTask")
      .optional({"category"}, &PlayTask::category, json::string())
      .optional({"is_primary", "isPrimary"}, &PlayTask::is_primary, json::boolean())
      .optional({"name"}, &PlayTask::name, json::string())
      .optional({"path"}, &PlayTask::path, json::string())
      .required({"task_type", "type"}, &PlayTask::task_type, json::string())
      .optional({"working_dir", "workingDir"}, &PlayTask::working_dir, json::string())
      .optional({"arguments"}, &PlayTask::arguments, json::string())
      .decoder();
}

const json::Decoder<GogGame>& game_decoder() {
  static const json::Decoder<GogGame> decoder =
      json::Record<GogGame>("GogGame")
          .required({"name"}, &GogGame::name, json::string())
          .required({"game_id", "gameId"}, &GogGame::game_id, json::string())
          .optional({"play_tasks", "playTasks"}, &GogGame::play_tasks,
                    json::list(play_task_decoder()))
          .decoder();
  return decoder;
}

}  // namespace

Result<GogConfig> parse_gog_config(std::string_view json) {
  return json::decode_record(json, config_decoder());
}

Result<GogGame> parse_gog_game(std::string_view json) { return json::decode_record(json, game_decoder()); }

const PlayTask* choose_play_task(const std::vector<PlayTask>& tasks) {
  for (const PlayTask& task : tasks) {
    // is_primary is optional, so comparing it with true rejects both false and an absent value.
    if (task.is_primary == true && task.task_type == "FileTask" &&
        (task.category == "game" || task.category == "launcher")) {
      // The pointer points into `tasks`, so it is valid only while that vector lives on unchanged.
      return &task;
    }
  }
  return nullptr;
}

}  // namespace kelpo
