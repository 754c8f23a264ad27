// Taking one shortcut out of Kelpo's care, for the Disconnect page.
//
// Removing the ownership marker makes later imports treat the shortcut like
// one the user made by hand: they leave it in place (unless an imported
// record has its app id; the page also adds the app id to the left-out games
// so that none does). Synchronous; call it from one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "settings/settings.h"
#include "steam/utils.h"

namespace kelpo {

// For every Steam user whose shortcuts file reads (others are skipped
// silently), empties devkit_game_id and removes every tag equal to "kelpo"
// (exactly; other tags keep their order) of every one of Kelpo's own
// shortcuts with `app_id`, and rewrites that user's file. A shortcut the user
// made with that app id stays exactly as it is; a user without such a
// shortcut of Kelpo's is not rewritten.
//
// `before_rewrite`, when given, is called with each user whose file is about
// to be rewritten (the caller keeps a copy of it there); when it fails, that
// file stays as it is.
//
// Fails with "Getting shortcut paths failed: {}" when the users cannot be
// found, or with the text of `before_rewrite` or of the write at the first
// file that cannot be copied or written; later users are then left untouched.
using BeforeRewrite = std::function<std::expected<void, std::string>(const SteamUser& user)>;
std::expected<void, std::string> disconnect_shortcut(const Settings& settings, std::uint32_t app_id,
                                                     const BeforeRewrite& before_rewrite = {});

}  // namespace kelpo
