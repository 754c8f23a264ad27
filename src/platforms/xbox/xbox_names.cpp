/*
 * Names an app package for the Xbox scan, first from its kind when that marks it as a game, else
 * from the ShellVisuals element of its MicrosoftGame.config. Each lookup returns a name or a
 * failure text, and xbox_game_name keeps the first name.
 */
#include "platforms/xbox/xbox_names.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "os/read_file.h"

namespace kelpo {

namespace {

// Drops a namespace prefix: "uap:ShellVisuals" gives "ShellVisuals", and a name without a colon is
// returned whole.
std::string_view local_name(const char* qualified) {
  std::string_view name(qualified);
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

Result<std::string> name_from_kind(const AppInfo& app) {
  const auto* id = std::get_if<std::string>(&app.kind);
  const auto* ids = std::get_if<std::vector<std::string>>(&app.kind);
  // An empty (monostate) kind matches neither pointer and so fails.
  if ((id != nullptr && *id == "Game") ||
      (ids != nullptr && std::find(ids->begin(), ids->end(), "Game") != ids->end())) {
    return app.display_name;
  }
  return fail("Not a game type");
}

Result<std::string> name_from_game_config(const AppInfo& app) {
  const auto path = path_from_text(app.install_location) / "MicrosoftGame.config";
  const auto bytes = os::read_file(path);
  if (!bytes) return fail(os_error_text(bytes.error()));
  // Checked before parsing because the buffer is loaded as UTF-8.
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");

  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return fail(parsed.description());
  // pugixml's find_node searches depth first, so this is the first matching element in document
  // order.
  const pugi::xml_node visuals = document.find_node([](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && local_name(node.name()) == "ShellVisuals";
  });
  if (!visuals) return fail("Name not found");
  const pugi::xml_attribute name = visuals.attribute("DefaultDisplayName");
  if (!name) return fail("Name not found");
  return std::string(name.value());
}

std::optional<std::string> xbox_game_name(const AppInfo& app) {
  // The kind is tried first, so the config file is read only when the kind does not say "Game".
  for (auto lookup : {name_from_kind, name_from_game_config}) {
    if (auto name = lookup(app)) return std::move(*name);
  }
  return std::nullopt;
}

}  // namespace kelpo
