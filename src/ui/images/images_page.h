// The Images page: look at and change the artwork of one game at a time (a
// shortcut of a chosen Steam user, or an installed Steam game).
//
// Each frame the views read the page state and return at most one action;
// images_page applies it after drawing. Background work (lookups, listings,
// downloads; image_tasks.h) publishes on channels the page reads without
// waiting. Every action that changes artwork files makes the window forget
// its loaded pictures, so the files are read again.
//
// Main thread only, inside the frame update.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_app.h"
#include "ui/images/image_page_actions.h"

namespace kelpo::ui {

// The whole page, once per frame.
void images_page(UiApp& app);

// Draws the page (no state changes) and returns the frame's action.
ImagePageAction images_page_body(UiApp& app);

// The user went to another page: the outcome of a finished "Download images
// for all games" is forgotten (the page showed it while it was open).
void leave_images_page(UiApp& app);

// Applies one action to the state.
void apply_image_action(UiApp& app, ImagePageAction action);

// The first existing file of the kind among png, jpg, ico and webp in the
// user's grid folder; the png name when none exists.
std::filesystem::path find_existing_image(std::uint32_t app_id, ImageKind kind,
                                          const std::filesystem::path& user_folder);

// The user's shortcuts sorted stably by app name, byte by byte; an empty list
// when the file cannot be read.
std::vector<ShortcutRecord> load_user_shortcuts(const SteamUser& user);

// floor(width / cell), as a count; 0 for a negative value, the largest count
// beyond the range.
std::uint32_t column_count(float available_width, float cell_width);

// Digits with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> parse_grid_id(std::string_view text);

}  // namespace kelpo::ui
