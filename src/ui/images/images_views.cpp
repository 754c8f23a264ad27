// The widgets of the Images page: each reads the page state, draws, and
// returns at most one action.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/failure_lines.h"
#include "ui/images/images_page.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

using namespace image_action;
using MaybeAction = std::optional<ImagePageAction>;

// Sizes are in pixels; a cell is its picture plus spacing, and column_count divides by it (500 px
// wide / 123 gives 4 shortcut columns).
constexpr float kShortcutPicture = 100.f;
constexpr float kShortcutCell = 123.f;
constexpr float kOverviewPicture = 300.f;
constexpr float kOverviewThreeColumns = 900.f;
constexpr float kCandidatePicture = 225.f;
constexpr float kCandidateCell = 235.f;

// Starts a new cell of a grid of `columns` (0: one cell per row).
void next_cell(std::size_t index, std::uint32_t columns) {
  // With columns = 4, cells 1, 2 and 3 go on the same line and cell 4 starts a new row.
  if (index > 0 && columns > 0 && index % columns != 0) ImGui::SameLine();
}

// With no user selected yet, returns the first user so the page selects it without a click; with
// one user, no combo is drawn; otherwise returns only a user that differs from the current one.
std::optional<SteamUser> user_select(const ImagePageState& page) {
  const std::vector<SteamUser>& users = *page.steam_users;
  if (!page.selected_user) {
    if (users.empty()) return std::nullopt;
    return users.front();
  }
  if (users.size() < 2) return std::nullopt;
  const std::string preview = fmt::format("Steam user id: {}", page.selected_user->user_id);
  std::optional<SteamUser> chosen;
  ImGui::SetNextItemWidth(260.f);
  if (ImGui::BeginCombo("##ImageUserSelect", preview.c_str())) {
    for (std::size_t i = 0; i < users.size(); ++i) {
      // IDs by index keep the entries apart even when their labels match.
      ImGui::PushID(static_cast<int>(i));
      if (selectable(users[i].user_id, users[i].user_id == page.selected_user->user_id)) chosen = users[i];
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  note_item(preview);
  if (chosen && chosen->user_id != page.selected_user->user_id) return chosen;
  return std::nullopt;
}

constexpr const char* kShortcuts = "Images for shortcuts";
constexpr const char* kSteamGames = "Images for steam games";

// Wide enough for the longer caption and the arrow beside it, at any font.
float mode_select_width() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float caption = std::max(ImGui::CalcTextSize(kShortcuts).x, ImGui::CalcTextSize(kSteamGames).x);
  // Caption width, plus frame padding on both sides, plus the inner spacing, plus a square as tall
  // as the frame for the arrow.
  return caption + style.FramePadding.x * 2 + style.ItemInnerSpacing.x + ImGui::GetFrameHeight();
}

MaybeAction mode_select(const ImagePageState& page) {
  const char* preview = page.show_steam_games ? kSteamGames : kShortcuts;
  bool chosen = page.show_steam_games;
  ImGui::SetNextItemWidth(mode_select_width());
  if (ImGui::BeginCombo("##ImageModeSelect", preview)) {
    if (selectable(kShortcuts, !page.show_steam_games)) chosen = false;
    if (selectable(kSteamGames, page.show_steam_games)) chosen = true;
    ImGui::EndCombo();
  }
  note_item(preview);
  // Choosing the mode already shown yields no action.
  if (chosen != page.show_steam_games) return SetShowSteamGames{chosen};
  return std::nullopt;
}

MaybeAction images_top_bar(const ImagePageState& page) {
  if (!page.selected_game && !page.selected_image_type) {
    if (page.steam_users) {
      // On the first frame this returns the automatic SelectUser, so the mode combo is not drawn
      // on that frame.
      if (auto user = user_select(page)) return SelectUser{*user};
      // Beside the user's drop-down when both fit, else under it: a
      // drop-down past the page's edge would hide its arrow and caption.
      if (page.selected_user && page.steam_users->size() >= 2) {
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < mode_select_width()) ImGui::NewLine();
      }
    }
    return mode_select(page);
  }
  if (button("Back")) return Back{};
  return std::nullopt;
}

MaybeAction shortcut_grid(const ImagePageState& page) {
  const std::uint32_t columns = column_count(ImGui::GetContentRegionAvail().x, kShortcutCell);
  // Without a selected user or a loaded list, only the message is drawn.
  if (!page.selected_user || !page.user_shortcuts) {
    text("Could not find any shortcuts");
    return std::nullopt;
  }
  ImGui::PushID("ShortcutGrid");
  MaybeAction action;
  const std::vector<ShortcutRecord>& shortcuts = *page.user_shortcuts;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    next_cell(i, columns);
    ImGui::PushID(static_cast<int>(i));
    const std::filesystem::path path =
        find_existing_image(shortcuts[i].app_id, ImageKind::Grid, page.selected_user->user_folder);
    ImGui::BeginGroup();
    const bool clicked = file_picture(path, kShortcutPicture, shortcuts[i].app_name);
    // On the picture itself, not the group: a group is never the item in
    // focus, and the keys should learn the game's name as the pointer does.
    hover_text(shortcuts[i].app_name);
    ImGui::EndGroup();
    ImGui::PopID();
    if (clicked) {
      // The record is copied into a shared const object, so the selected game stays the same when
      // user_shortcuts is reloaded.
      action = SelectGame{std::make_shared<const ShortcutRecord>(shortcuts[i])};
      // The remaining cells are not drawn on the frame of a click.
      break;
    }
  }
  ImGui::PopID();
  return action;
}

MaybeAction steam_game_list(const ImagePageState& page) {
  if (!page.steam_games) return std::nullopt;
  for (std::size_t i = 0; i < page.steam_games->size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = button((*page.steam_games)[i].name);
    ImGui::PopID();
    if (clicked) return SelectGame{(*page.steam_games)[i]};
  }
  return std::nullopt;
}

// How the page's last run ended, under the button: the counts, then its
// failures in red in an area of their own. The area takes the room left in
// view, at least half the view when that is less, and no more than its
// lines need; the page scrolls to it once, when the run has just ended.
void download_outcome(const ImagePageState& page, const ImportProgress& progress) {
  if (const auto* error = std::get_if<progress::Error>(&progress)) {
    error_text(fmt::format("Error: {}", error->text));
    return;
  }
  const auto* done = std::get_if<progress::Done>(&progress);
  if (!done) return;
  // Each failed download wrote one line; the others (a listing refused, the
  // search cache not saved) are counted apart, so the red below adds up.
  std::string summary =
      fmt::format("Done downloading images: {} downloaded, {} failed", done->images.downloaded, done->images.failed);
  // Example: 5 failed downloads and 7 written lines give "; 2 other problems below".
  const std::uint64_t written = done->error_lines.size() + done->more_error_lines;
  if (written > done->images.failed) {
    summary += fmt::format("; {} other problems below", written - done->images.failed);
  }
  wrapped_text(summary);
  const std::vector<std::string> lines = failure_lines_of(*done);
  if (!lines.empty()) {
    const float view_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y;
    // Example: window 500 px tall with 100 px left below the cursor, and lines needing 400 px:
    // room is max(100, 250) = 250, so the area is 250 px tall.
    const float room = std::max(view_bottom - ImGui::GetCursorScreenPos().y, ImGui::GetWindowHeight() / 2);
    const float content = failure_lines_height(lines, ImGui::GetContentRegionAvail().x);
    failure_lines(lines, std::min(room, content));
  }
  const float outcome_bottom = ImGui::GetItemRectMax().y;
  // Scrolls only on the one frame the flag is set, and only when the outcome's bottom lies below
  // the window.
  if (page.bring_download_outcome_into_view && outcome_bottom > ImGui::GetWindowPos().y + ImGui::GetWindowHeight()) {
    ImGui::SetScrollHereY(1.f);
  }
}

MaybeAction download_control(const UiApp& app) {
  const ImportProgress progress = app.image_page.download_all.read();
  // While a run is searching or downloading, no button is drawn, and each frame asks for the next
  // one so the spinner moves.
  if (std::holds_alternative<progress::SearchingImages>(progress)) {
    spinner();
    text("Finding images to download");
    request_redraw();
    return std::nullopt;
  }
  if (const auto* downloading = std::get_if<progress::DownloadingImages>(&progress)) {
    spinner();
    text(fmt::format("Downloading {} images", downloading->count));
    request_redraw();
    return std::nullopt;
  }
  // An import under way owns the users' files: a second run would race it.
  const bool busy = app.import_running->load();
  ImGui::BeginDisabled(busy);
  const bool clicked = button("Download images for all games");
  ImGui::EndDisabled();
  if (busy) hover_text("An import is running");
  download_outcome(app.image_page, progress);
  // busy is checked again, so a click never starts a run beside an import.
  if (clicked && !busy) return DownloadAllImages{};
  return std::nullopt;
}

bool image_thumbnail(const SelectedGame& game, ImageKind kind, const std::filesystem::path& user_folder) {
  const std::filesystem::path path = find_existing_image(selected_app_id(game), kind, user_folder);
  const bool clicked = file_picture(path, kOverviewPicture, display_name(kind));
  hover_text(fmt::format("Pick {} image", display_name(kind)));
  return clicked;
}

MaybeAction image_types_overview(const ImagePageState& page) {
  if (!page.selected_game || !page.selected_user) return std::nullopt;
  const SelectedGame& game = *page.selected_game;
  const std::filesystem::path& folder = page.selected_user->user_folder;
  MaybeAction action;
  auto cell = [&](ImageKind kind) {
    // Once one thumbnail is clicked, the remaining ones are not drawn on that frame.
    if (action) return;
    if (image_thumbnail(game, kind, folder)) action = SelectImageType{kind};
  };
  // Beyond 900 px the kinds are laid out in three grouped columns; otherwise they are stacked in
  // kAllImageKinds order.
  if (ImGui::GetContentRegionAvail().x > kOverviewThreeColumns) {
    const std::vector<std::vector<ImageKind>> columns = {
        {ImageKind::Grid},
        {ImageKind::Hero, ImageKind::WideGrid, ImageKind::Logo},
        {ImageKind::Icon, ImageKind::BigPicture},
    };
    for (std::size_t c = 0; c < columns.size() && !action; ++c) {
      if (c > 0) ImGui::SameLine();
      ImGui::BeginGroup();
      for (ImageKind kind : columns[c]) cell(kind);
      ImGui::EndGroup();
    }
  } else {
    for (ImageKind kind : kAllImageKinds) cell(kind);
  }
  // This button is drawn even after a thumbnail click, and a click on it replaces that action.
  if (button("Click here if the images are for a wrong game")) action = SearchGridGames{};
  return action;
}

MaybeAction clear_image_buttons(ImageKind kind) {
  // false only clears the files; true also marks the kind as banned for this game, so downloads
  // stop.
  if (button("Clear image?")) return ClearImage{false, kind};
  hover_text("Click here to clear the image");
  ImGui::SameLine();
  if (button("Stop downloading this image?")) return ClearImage{true, kind};
  hover_text("Stop downloading this type of image for this shortcut at all");
  return std::nullopt;
}

// Above the candidates, where the page opens: why the last pick of this
// game's kind failed. Under them it lay out of sight in a one-column page
// (640 x 500), and the click seemed to do nothing.
void pick_failure_line(const ImagePageState& page, ImageKind kind) {
  const std::optional<PickFailure>& failure = page.pick_failure;
  if (failure && failure->kind == kind && page.selected_game &&
      failure->app_id == selected_app_id(*page.selected_game)) {
    const float top = ImGui::GetCursorScreenPos().y;
    error_text(failure->text);
    const float view_top = ImGui::GetWindowPos().y;
    const float view_bottom = view_top + ImGui::GetWindowHeight();
    // Jumps to the top only on the frame the failure is taken, and only when the line is partly
    // out of view.
    if (page.bring_pick_failure_into_view && (top < view_top || ImGui::GetItemRectMax().y > view_bottom)) {
      ImGui::SetScrollY(0.f);
    }
  }
}

MaybeAction pick_new_image_page(const ImagePageState& page, ImageKind kind) {
  text(display_name(kind));
  if (auto action = clear_image_buttons(kind)) return action;
  pick_failure_line(page, kind);
  const std::uint32_t columns = column_count(ImGui::GetContentRegionAvail().x, kCandidateCell);
  const PossibleImagesState state = page.possible_images_rx.read();
  const auto* loaded = std::get_if<Loaded<std::vector<PossibleImage>>>(&state);
  if (!loaded) {
    // Without a SteamGridDB game no listing can start: say why rather than
    // spin for ever.
    const GridIdState lookup = page.grid_id_rx.read();
    const auto* found = std::get_if<Loaded<GridIdLookup>>(&lookup);
    // The message is shown only when no id is set and the lookup has finished without one;
    // otherwise the listing is still loading.
    if (!page.grid_id && found && !found->result.id) {
      error_text("Could not find this game on SteamGridDB");
      if (found->result.error) error_text(*found->result.error);
      wrapped_text("Click \"Back\" and then the button for a wrong game to choose it.");
      return std::nullopt;
    }
    spinner();
    ImGui::SameLine();
    text("Finding possible images");
    request_redraw();
    return std::nullopt;
  }
  ImGui::PushID("CandidateGrid");
  // 10 px of spacing plus the 225 px picture makes the 235 px cell that column_count uses.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.f, 10.f));
  MaybeAction action;
  for (std::size_t i = 0; i < loaded->result.size(); ++i) {
    next_cell(i, columns);
    ImGui::PushID(static_cast<int>(i));
    const bool clicked =
        address_picture(loaded->result[i].thumbnail_url, kCandidatePicture, fmt::format("candidate {}", i));
    hover_text("Pick image");
    ImGui::PopID();
    if (clicked) {
      action = PickImage{loaded->result[i]};
      break;
    }
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  return action;
}

MaybeAction grid_id_panel(const ImagePageState& page) {
  const std::string shown = page.grid_id ? fmt::format("{}", *page.grid_id) : std::string();
  text("SteamGridDB ID");
  hover_text("You can change this id to one you have found at the steamgriddb webpage");
  // 64 bytes hold any 64-bit id; copy stops one byte short, so the text stays zero-terminated.
  char buffer[64] = {};
  shown.copy(buffer, sizeof buffer - 1);
  ImGui::SetNextItemWidth(240.f);
  const bool changed = ImGui::InputText("##SteamGridDbId", buffer, sizeof buffer, ImGuiInputTextFlags_CharsDecimal);
  note_item("SteamGridDB ID field");
  if (changed) {
    // Input that parse_grid_id rejects (an overflow, or an empty field) gives no action, and the
    // field shows the stored id again on the next frame.
    if (auto id = parse_grid_id(buffer)) return SetGridId{*id};
  }
  // This panel is drawn only while possible_games is set.
  for (std::size_t i = 0; i < page.possible_games->size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = button((*page.possible_games)[i].name);
    ImGui::PopID();
    if (clicked) return SetGridId{(*page.possible_games)[i].id};
  }
  ImGui::Separator();
  if (button("Clear all images")) return ClearAllImages{};
  hover_text("Clicking this deletes all images for this shortcut");
  return std::nullopt;
}

}  // namespace

std::uint32_t column_count(float available_width, float cell_width) {
  // A negative or NaN quotient fails !(columns > 0) and gives 0; a zero cell with a positive width
  // gives infinity and the largest count.
  const double columns = std::floor(static_cast<double>(available_width) / cell_width);
  if (!(columns > 0)) return 0;
  if (columns >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(columns);
}

std::optional<std::uint64_t> parse_grid_id(std::string_view text) {
  // A lone "+" becomes empty and is rejected.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit fits exactly when value <= (max - digit) / 10, so "18446744073709551615"
    // is accepted and "18446744073709551616" is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

ImagePageAction images_page_body(UiApp& app) {
  // The central panel's changes to its own style stop at this page.
  WindowStyleScope window_style;
  const ImagePageState& page = app.image_page;
  // An action from the top bar wins, and the rest of the page is not drawn on that frame.
  if (auto action = images_top_bar(page)) return *action;
  if (!page.selected_game) {
    MaybeAction action = page.show_steam_games ? steam_game_list(page) : shortcut_grid(page);
    if (action) return *action;
    // The download control is drawn only when the grid or list returned no action.
    if (auto download = download_control(app)) return *download;
    return NoAction{};
  }
  heading(selected_name(*page.selected_game));
  MaybeAction action;
  // The search view comes before the chosen kind, and the kind before the overview: the same order
  // in which Back unwinds them.
  if (page.possible_games) {
    action = grid_id_panel(page);
  } else if (page.selected_image_type) {
    action = pick_new_image_page(page, *page.selected_image_type);
  } else {
    action = image_types_overview(page);
  }
  return action ? *action : ImagePageAction{NoAction{}};
}

}  // namespace kelpo::ui
