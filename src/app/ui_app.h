// UiApp: the whole state of the user interface, built the same way by the
// window run and the window-less run.
//
// UiApp is touched only by the main thread. Background tasks never see it:
// they get copies (settings, renames, a platform object, game lists) and a
// channel sender, and report only through their channel.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/images/image_page_state.h"
#include "app/platform_scans.h"
#include "app/save_settings.h"
#include "core/import_progress.h"
#include "core/runtime.h"
#include "platforms/platforms_load.h"
#include "settings/renames.h"
#include "settings/settings.h"
#include "steam/utils.h"

namespace kelpo {

// The page shown in the window's central panel.
enum class MenuPage { ImportGames, Settings, Images, Backup, Disconnect };

// What the Disconnect page read: every user's shortcuts, or why the users
// could not be found.
using DisconnectList = std::variant<std::vector<UserShortcuts>, std::string>;

// Failures the window shows in red until the same action is tried again.
// They are printed as well; the window shows them because a user looking at
// the window never sees the console.
struct WindowNotices {
  std::optional<std::string> save_error;        // "Save settings"
  std::optional<std::string> rename_error;      // writing renames.json
  std::optional<std::string> restore_error;     // restoring a backup
  std::optional<std::string> disconnect_error;  // releasing a shortcut
};

// Shown in place of a restore or a disconnect asked for while an import is
// under way: one of the two writes would silently undo the other.
inline constexpr const char* kWaitForImport =
    "An import is writing the shortcuts files: try again when it has finished";

struct UiApp {
  // Destroyed last: joining it waits for the tasks still running, so an
  // import under way when the window closes runs to its end.
  std::unique_ptr<Runtime> runtime;
  Settings settings;
  PlatformList platforms;
  std::vector<PlatformScan> platform_scans;
  // The first channel's sender is dropped at once: it reads Idle until the
  // first import or artwork run replaces it.
  ImportProgressReceiver import_progress =
      make_watch_channel<ImportProgress>(progress::Idle{}).second;
  RenameMap renames;
  std::optional<std::vector<std::filesystem::path>> backups;
  std::optional<std::filesystem::path> last_restored;
  std::optional<std::uint32_t> renaming;
  // Read when the Disconnect page is first shown; emptied after a disconnect.
  std::optional<DisconnectList> disconnect_list;
  MenuPage page = MenuPage::ImportGames;
  ImagePageState image_page = new_image_page_state();
  WindowNotices notices;
  // Whether the settings as edited differ from saved_settings: set anew on
  // every change the Settings page makes, cleared by every write of
  // config.toml (save_edited_settings). The save bar then says there is
  // something to save.
  bool settings_unsaved = false;
  // What config.toml holds: a disconnect writes its left-out game onto these,
  // never the edits in progress.
  SavedSettings saved_settings;
  // Set while an import task runs, from its start until its very end. Unlike
  // the progress channel (which another run may replace) it cannot be lost,
  // so no second import can start while one is under way.
  std::shared_ptr<std::atomic<bool>> import_running = std::make_shared<std::atomic<bool>>(false);
};

// Whether this process holds the single-instance lock: then no other Kelpo
// can be writing the files this one writes.
enum class InstanceLock { Held, NotHeld };

// Loads the settings (its report ends start-up), the platform list, starts
// one scan per enabled platform and loads the renames. With the lock held it
// first removes the temporary files that a run killed during a write left
// behind (remove_stale_temp_files).
Result<std::unique_ptr<UiApp>> new_ui_app(InstanceLock lock = InstanceLock::NotHeld);

}  // namespace kelpo
