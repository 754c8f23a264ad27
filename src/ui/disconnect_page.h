// The Disconnect page: every shortcut Kelpo owns in the users' files, each a
// button that releases it from future imports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_app.h"

namespace kelpo::ui {

// Reads the users' shortcuts when `disconnect_list` is empty and draws the
// page. After a successful disconnect the app id joins the left-out games,
// and config.toml is written at once as it was last saved plus that id
// (save_left_out_game), so closing the program keeps the release while
// unsaved edits stay unsaved; a failed disconnect or write is shown in red.
void disconnect_page(UiApp& app);

// The rows of the scroll area: under a heading with each user's file (when
// `show_paths`), one button per own shortcut. A click disconnects that app id
// in every user's file, each file copied into the backup folder before it is
// rewritten; on success `disconnected` receives it, on failure `error` the
// reason. While `import_running` a click changes nothing and `error` says why.
void disconnect_rows(const std::vector<UserShortcuts>& users, bool show_paths, const Settings& settings,
                     bool import_running, std::uint32_t& disconnected, std::optional<std::string>& error);

}  // namespace kelpo::ui
