/*
 * Builds JSON decoders for the package query's records, uses them to parse one record or a list,
 * and picks a shortcut's application id out of a Kind. The record decoder is built once on first
 * use and shared by both parsers.
 */
#include "platforms/xbox/app_info.h"

#include "core/json_reader.h"

namespace kelpo {

namespace {

json::Decoder<Kind> kind_decoder() {
  json::Decoder<Kind> none = [](const json::Node& node) -> json::Decoded<Kind> {
    if (!node.is_null()) return node.invalid_type("unit");
    return Kind{};
  };
  // The alternatives map null to the empty variant, a string to one id, and an array of strings to
  // a list of ids.
  return json::untagged<Kind>(
      "Kind", {std::move(none),
               json::transform(json::string(), [](std::string id) { return Kind{std::move(id)}; }),
               json::transform(json::list(json::string()),
                               [](std::vector<std::string> ids) { return Kind{std::move(ids)}; })});
}

const json::Decoder<AppInfo>& app_info_decoder() {
  static const json::Decoder<AppInfo> decoder =
      json::Record<AppInfo>("AppInfo")
          .required({"kind"}, &AppInfo::kind, kind_decoder())
          .required({"display_name"}, &AppInfo::display_name, json::string())
          .required({"install_location"}, &AppInfo::install_location, json::string())
          .required({"family_name"}, &AppInfo::family_name, json::string())
          .decoder();
  return decoder;
}

}  // namespace

Result<AppInfo> parse_app_info(std::string_view json) { return json::decode_record(json, app_info_decoder()); }

Result<std::vector<AppInfo>> parse_app_infos(std::string_view json) {
  // Built once on first use, like the record decoder it wraps.
  static const json::Decoder<std::vector<AppInfo>> list = json::list(app_info_decoder());
  return json::decode_record(json, list);
}

std::string application_id(const Kind& kind) {
  if (const auto* id = std::get_if<std::string>(&kind)) return *id;
  if (const auto* ids = std::get_if<std::vector<std::string>>(&kind)) {
    // For example, ["App", "Game"] gives "App".
    return ids->empty() ? std::string() : ids->front();
  }
  return {};
}

}  // namespace kelpo
