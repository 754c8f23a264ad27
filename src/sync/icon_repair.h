// Giving shortcuts without an icon the icon image that the artwork download
// put into the user's grid folder. The import task calls it last, after the
// artwork download. Synchronous.
#pragma once

#include <span>
#include <string>

#include "core/report.h"
#include "settings/settings.h"
#include "steam/utils.h"
#include "sync/synchronization.h"

namespace kelpo {

// For every Steam user whose shortcuts file reads (others are skipped
// silently): each shortcut whose `icon` is empty, and each of Kelpo's own
// whose `icon` names nothing on disk, gets the first existing
// <user folder>/config/grid/<stem>.<ext>, for ext in ico,
// png, jpg, webp in that order, where stem is "<app id>_bigpicture" with
// `optimize_for_big_picture` set and "<app id>-icon" without. `icon` becomes
// that path's text. A hand-made shortcut's icon path is never replaced, even
// when its file is missing (it may be on a drive that is not plugged in).
// Every other shortcut stays the very record that was read. Only a user with
// at least one changed shortcut is
// rewritten; a failed write prints
// "Failed to save shortcut icons for user {}: {}" on standard error and the
// next user follows.
//
// Users named in `skipped_users` (ids) are left alone: the import could not
// back up their file.
//
// Fails only when the users cannot be found:
// "Could not find steam shortcuts; {}".
Status fix_shortcut_icons(const Settings& settings, std::span<const std::string> skipped_users = {});

// The same for users the caller found already (the import looks them up
// once); never fails.
void fix_user_shortcut_icons(const Settings& settings, std::span<const SteamUser> users,
                             std::span<const std::string> skipped_users = {});

// The same for the users an import's synchronisation just wrote, on the
// shortcuts as it merged them: no file is read again, and the shortcuts
// nothing changes are written back from the bytes they were read from. The
// icons given are set in `synced`'s lists, their texts kept in its storage.
// A user whose file the run could not write is left alone:
// the import reported that user's file as left as it was.
// A file that cannot be written is one line on standard error, through
// `errors` (see print_error_line).
void fix_synced_shortcut_icons(const Settings& settings, SyncResult& synced, ErrorLines* errors = nullptr);

}  // namespace kelpo
