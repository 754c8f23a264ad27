// The Import Games page: scan states, leave-out ticks and renaming.
#include "ui/import_games_page.h"

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <optional>
#include <vector>

#include "core/text.h"
#include "headless_ui.h"
#include "settings/renames.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::games;
using testing::HeadlessUi;
using testing::UiWorld;

TEST(ImportGamesPage, ShowsEachScanState) {
  struct Case {
    const char* name;
    ScanState state;
    std::vector<std::string> shown;
    const char* hover;  // text to hover, or nullptr
    const char* tooltip;
  };
  const Case cases[] = {
      {"idle", LoadIdle{}, {"Need to find games"}, nullptr, nullptr},
      {"loading", LoadLoading{}, {"Finding installed games"}, nullptr, nullptr},
      {"failed", Loaded<ScanResult>{fail("Manifests {} not found")}, {"Failed finding games"},
       "Failed finding games", "Error message: Manifests {} not found"},
      {"empty", Loaded<ScanResult>{std::vector<ShortcutToImport>{}}, {"Did not find any games"}, nullptr, nullptr},
      {"games", Loaded<ScanResult>{games({"Alpha", "Beta ## two"})}, {"Alpha", "Beta ## two"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    world.add_scan("Epic Games", c.state);
    ui.frame(world.app);
    EXPECT_TRUE(ui.shows("Select the games you want to import into steam")) << c.name;
    EXPECT_TRUE(ui.shows("Epic Games")) << c.name;
    for (const std::string& text : c.shown) EXPECT_TRUE(ui.shows(text)) << c.name << ": " << text;
    EXPECT_TRUE(ui.shows("Check the settings if Kelpo didn't find the game you where looking for")) << c.name;
    if (c.hover) {
      ui.hover(world.app, c.hover);
      EXPECT_TRUE(ui.shows(c.tooltip)) << c.name;
    }
  }
}

TEST(ImportGamesPage, WithoutScansShowsOnlyTheTwoLabels) {
  UiWorld world;
  HeadlessUi ui;
  ui.frame([&] { ui::import_games_page(world.app.settings.blacklisted_games, world.app.platform_scans,
                                       world.app.renames, world.app.renaming, world.app.notices.rename_error); });
  // A label broken into lines is one item per line, under the label's text.
  std::vector<std::string> labels;
  for (const ui::ItemProbe::Item& item : ui.probe().items) {
    if (labels.empty() || labels.back() != item.text) labels.push_back(item.text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Select the games you want to import into steam",
                                              "Check the settings if Kelpo didn't find the game you where looking for"}));
}

TEST(ImportGamesPage, ClickFlipsWhetherTheGameIsLeftOut) {
  UiWorld world;
  HeadlessUi ui;
  std::vector<ShortcutToImport> list = games({"Alpha", "Beta"});
  const std::uint32_t alpha = list[0].shortcut.app_id, beta = list[1].shortcut.app_id;
  world.add_finished_scan("Epic", list);
  world.app.settings.blacklisted_games = {beta, 7, beta};
  ui.frame(world.app);

  ui.click(world.app, "Alpha");
  EXPECT_EQ(world.app.settings.blacklisted_games, (std::vector<std::uint32_t>{beta, 7, beta, alpha}));
  ui.click(world.app, "Beta");
  EXPECT_EQ(world.app.settings.blacklisted_games, (std::vector<std::uint32_t>{7, alpha}))
      << "every copy of the id goes";
}

// Two rows of one name (two platforms found the same game) stay apart as
// widgets but share their state, which is keyed by app id.
TEST(ImportGamesPage, RowsWithEqualNamesAreEachClickable) {
  UiWorld world;
  HeadlessUi ui;
  world.add_finished_scan("Epic", games({"Twin"}));
  world.add_finished_scan("GOG", games({"Twin"}));
  const std::uint32_t twin = testing::hand_made("Twin").app_id;
  ui.frame(world.app);
  ui.click(world.app, "Twin", 1);
  EXPECT_EQ(world.app.settings.blacklisted_games, (std::vector<std::uint32_t>{twin}));
  ui.click(world.app, "Twin", 0);
  EXPECT_TRUE(world.app.settings.blacklisted_games.empty());
}

TEST(ImportGamesPage, DoubleClickOpensTheNameFieldWithoutFlippingTheTick) {
  for (bool left_out : {false, true}) {
    UiWorld world;
    HeadlessUi ui;
    world.add_finished_scan("Epic", games({"Game A"}));
    const std::uint32_t id = testing::hand_made("Game A").app_id;
    if (left_out) world.app.settings.blacklisted_games = {id};
    const auto before = world.app.settings.blacklisted_games;
    ui.frame(world.app);
    ui.double_click(world.app, "Game A");
    ui.frame(world.app);
    EXPECT_EQ(world.app.renaming, id);
    EXPECT_EQ(world.app.renames.at(id), "Game A");
    EXPECT_EQ(world.app.settings.blacklisted_games, before) << "left out: " << left_out;
    EXPECT_TRUE(ui.shows("##name"));
    EXPECT_TRUE(ui.shows("Rename"));
  }
}

TEST(ImportGamesPage, TypingANameAndClickingRenameWritesRenamesJson) {
  UiWorld world;
  HeadlessUi ui;
  world.add_finished_scan("Epic", games({"Game A", "Other"}));
  const std::uint32_t id = testing::hand_made("Game A").app_id;
  ui.frame(world.app);
  ui.double_click(world.app, "Game A");
  ui.frame(world.app);
  // The field has the keyboard: clear it and type the new name.
  for (int i = 0; i < 6; ++i) ui.press_key(world.app, ImGuiKey_Backspace);
  ui.type(world.app, "Space Game");
  EXPECT_EQ(world.app.renames.at(id), "Space Game");
  ::testing::internal::CaptureStdout();
  ui.click(world.app, "Rename");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            fmt::format("Write rename file at {} with result: Ok(())\n", quote_path(world.config / "renames.json")));
  EXPECT_FALSE(world.app.renaming);
  EXPECT_EQ(testing::read_file(world.config / "renames.json"), fmt::format("{{\"{}\":\"Space Game\"}}", id));
  ui.frame(world.app);
  EXPECT_TRUE(ui.shows("Space Game")) << "the check box reads the new name";
  EXPECT_TRUE(ui.shows("Other"));
}

TEST(ImportGamesPage, AnEmptyNameKeepsTheGamesOwnAndEnterConfirms) {
  UiWorld world;
  HeadlessUi ui;
  world.add_finished_scan("Epic", games({"Game A"}));
  const std::uint32_t id = testing::hand_made("Game A").app_id;
  ui.frame(world.app);
  ui.double_click(world.app, "Game A");
  ui.frame(world.app);
  for (int i = 0; i < 6; ++i) ui.press_key(world.app, ImGuiKey_Backspace);
  EXPECT_EQ(world.app.renames.at(id), "");
  ui.press_key(world.app, ImGuiKey_Enter);
  EXPECT_FALSE(world.app.renaming);
  EXPECT_EQ(world.app.renames.at(id), "Game A");
  EXPECT_EQ(load_renames(), (RenameMap{{id, "Game A"}}));
}

// The field takes every key from the first one, typed in the very frame
// after the double click, and a double click opens it whether or not the
// pointer arrived with the first press.
TEST(ImportGamesPage, KeysTypedRightAfterTheDoubleClickAllReachTheField) {
  for (bool arriving : {false, true}) {
    UiWorld world;
    HeadlessUi ui;
    world.add_finished_scan("Epic", games({"Stardew Valley", "Other"}));
    const std::uint32_t id = testing::hand_made("Stardew Valley").app_id;
    ui.frame(world.app);
    const ImVec2 at = ui.centre_of("Stardew Valley");
    ui.rest(world.app);
    ImGuiIO& io = ImGui::GetIO();
    if (!arriving) {
      io.MousePos = at;
      ui.frame(world.app);
    }
    for (int click = 0; click < 2; ++click) {
      io.MousePos = at;
      io.MouseDown[0] = true;
      ui.frame(world.app);
      io.MouseDown[0] = false;
      if (click == 0) ui.frame(world.app);
    }
    // The release and the first keys come in the frame the field opens.
    for (char c : std::string_view("Stardew")) io.AddInputCharacter(static_cast<unsigned char>(c));
    ui.frame(world.app);
    ui.frame(world.app);
    EXPECT_EQ(world.app.renaming, id) << "arriving: " << arriving;
    ASSERT_TRUE(world.app.renames.contains(id)) << "arriving: " << arriving;
    EXPECT_EQ(world.app.renames.at(id), "Stardew") << "arriving: " << arriving;
    EXPECT_TRUE(world.app.settings.blacklisted_games.empty()) << "arriving: " << arriving;
  }
}

TEST(ImportGamesPage, EscapeClosesTheFieldAndRecordsNothing) {
  for (const char* earlier : {static_cast<const char*>(nullptr), "Old Name"}) {
    UiWorld world;
    HeadlessUi ui;
    world.add_finished_scan("Epic", games({"Game A"}));
    const std::uint32_t id = testing::hand_made("Game A").app_id;
    if (earlier) world.app.renames[id] = earlier;
    const std::string shown = earlier ? earlier : "Game A";
    ui.frame(world.app);
    ui.double_click(world.app, shown);
    ui.type(world.app, "Space Game");
    ASSERT_EQ(world.app.renames.at(id), "Space Game");
    ui.press_key(world.app, ImGuiKey_Escape);
    ui.frame(world.app);
    EXPECT_FALSE(world.app.renaming) << shown;
    EXPECT_FALSE(ui.shows("##name")) << shown << ": the field is closed";
    EXPECT_TRUE(ui.shows(shown)) << shown;
    if (earlier) {
      EXPECT_EQ(world.app.renames.at(id), earlier);
    } else {
      EXPECT_FALSE(world.app.renames.contains(id)) << "no rename to the same name";
    }
    EXPECT_FALSE(std::filesystem::exists(world.config / "renames.json")) << shown;
  }
}

TEST(ImportGamesPage, AFailedRenameWriteShowsInRed) {
  UiWorld world;
  HeadlessUi ui;
  std::filesystem::create_directories(world.config / "renames.json");  // a folder where the file goes
  world.add_finished_scan("Epic", games({"Game A"}));
  ui.frame(world.app);
  ui.double_click(world.app, "Game A");
  ui.type(world.app, "Space Game");
  ::testing::internal::CaptureStdout();
  ui.click(world.app, "Rename");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The outcome in its diagnostic form: the system's code, kind and message.
  EXPECT_NE(printed.find(fmt::format("Write rename file at {} with result: Err(Os {{ code: ",
                                     quote_path(world.config / "renames.json"))),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find(", kind: "), std::string::npos) << printed;
  EXPECT_NE(printed.find(", message: \""), std::string::npos) << printed;
  EXPECT_TRUE(printed.ends_with("\" })\n")) << printed;
  ui.frame(world.app);
  ASSERT_TRUE(world.app.notices.rename_error);
  EXPECT_TRUE(world.app.notices.rename_error->starts_with("Could not save the new names to "));
  EXPECT_TRUE(ui.shows(*world.app.notices.rename_error));
  EXPECT_FALSE(world.app.renaming) << "the edit closes; the name stays in memory";
}

// ImGui indexes a window's vertices with 16 bits: laying out every row of a
// long list would overflow them and abort. Only the rows in view are drawn,
// and scrolling brings the others.
TEST(ImportGamesPage, ALongListDrawsOnlyTheRowsInView) {
  UiWorld world;
  HeadlessUi ui;
  std::vector<ShortcutToImport> list;
  for (int i = 0; i < 3000; ++i) list.push_back({testing::hand_made(fmt::format("Game {:04}", i))});
  world.add_finished_scan("Epic", list);
  ui.frame(world.app);
  EXPECT_TRUE(ui.shows("Game 0000"));
  EXPECT_FALSE(ui.shows("Game 2999"));
  EXPECT_LT(ui.probe().items.size(), 100u);

  ImGui::GetIO().MousePos = ui.centre_of("Game 0000");
  for (int i = 0; i < 400 && !ui.shows("Game 2999"); ++i) {
    ImGui::GetIO().MouseWheel = -20.f;
    ui.frame(world.app);
  }
  ImGui::GetIO().MouseWheel = 0.f;
  ui.frame(world.app);
  EXPECT_TRUE(ui.shows("Game 2999"));
  ui.click(world.app, "Game 2999");
  EXPECT_EQ(world.app.settings.blacklisted_games, (std::vector<std::uint32_t>{list.back().shortcut.app_id}));
}

// Whether the check box of `name` was drawn with its mark in the last frame:
// the mark is the only thing drawn in the check mark's colour.
bool drawn_ticked(const HeadlessUi& ui, std::string_view name) {
  const ui::ItemProbe::Item* item = ui.probe().find(name);
  EXPECT_NE(item, nullptr) << "not drawn: " << name;
  if (!item) return false;
  const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
  const float box_end = item->min.x + ImGui::GetFrameHeight();
  const ImDrawData* drawn = ImGui::GetDrawData();
  for (int i = 0; i < drawn->CmdListsCount; ++i) {
    for (const ImDrawVert& vertex : drawn->CmdLists[i]->VtxBuffer) {
      if (vertex.col == mark && vertex.pos.x >= item->min.x && vertex.pos.x <= box_end &&
          vertex.pos.y >= item->min.y && vertex.pos.y <= item->max.y) {
        return true;
      }
    }
  }
  return false;
}

// The tick shows what the import does: a game is unticked exactly when the
// import leaves it out, by its own app id or by the one of its new name (a
// renamed game that was disconnected is listed under the latter). A click
// on an unticked game removes both ids; on a ticked one it adds the game's
// own id. The import that follows, through the synchronisation, agrees.
TEST(ImportGamesPage, TheTickShowsWhetherTheImportBringsTheGameIn) {
  enum class Listed { None, Own, Renamed, Both };
  struct Case {
    const char* name;
    bool renamed;
    Listed listed;
  };
  const Case cases[] = {
      {"not renamed, not listed", false, Listed::None},
      {"not renamed, own id listed", false, Listed::Own},
      {"renamed, not listed", true, Listed::None},
      {"renamed, own id listed", true, Listed::Own},
      {"renamed, new id listed (disconnected after the rename)", true, Listed::Renamed},
      {"renamed, both ids listed twice", true, Listed::Both},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    const ShortcutRecord game = testing::hand_made("Shovel Knight");
    const std::string shown = c.renamed ? "Shovel Knight Treasure Trove" : "Shovel Knight";
    const std::uint32_t own = game.app_id, renamed = calculate_app_id(game.exe, shown);
    if (c.renamed) world.app.renames[own] = shown;
    switch (c.listed) {
      case Listed::None: world.app.settings.blacklisted_games = {7}; break;
      case Listed::Own: world.app.settings.blacklisted_games = {7, own}; break;
      case Listed::Renamed: world.app.settings.blacklisted_games = {renamed, 7}; break;
      case Listed::Both: world.app.settings.blacklisted_games = {own, renamed, 7, renamed, own}; break;
    }
    const bool left_out = c.listed != Listed::None;
    world.add_user("222", {testing::hand_made("Hand Made")});
    world.add_finished_scan("Epic", std::vector<ShortcutToImport>{{game}});
    ui.rest(world.app);
    EXPECT_EQ(drawn_ticked(ui, shown), !left_out) << c.name;

    ui.click(world.app, shown);
    ui.rest(world.app);
    EXPECT_EQ(drawn_ticked(ui, shown), left_out) << c.name << ": after the click";
    const std::vector<std::uint32_t> after =
        left_out ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{7, own};
    EXPECT_EQ(world.app.settings.blacklisted_games, after) << c.name;

    ui.click(world.app, "Import");
    world.app.runtime.reset();  // waits for the import task
    std::vector<std::string> names;
    for (const ShortcutRecord& record : world.shortcuts_of("222")) names.push_back(record.app_name);
    const std::vector<std::string> expected =
        left_out ? std::vector<std::string>{"Hand Made", shown} : std::vector<std::string>{"Hand Made"};
    EXPECT_EQ(names, expected) << c.name;
  }
}

// The page from the keyboard alone: the arrows bring the focus, marked, to a
// game; Space and Enter flip its tick; F2 opens its name field, which takes
// any script; Enter keeps the name and Escape drops it, and either way the
// focus is back on the game, still on the page.
TEST(ImportGamesPage, KeysAloneTickRenameAndKeepTheFocusOnTheGame) {
  UiWorld world;
  HeadlessUi ui;
  world.add_finished_scan("Epic", testing::games({"Shovel Knight", "Other"}));
  const std::uint32_t id = testing::hand_made("Shovel Knight").app_id;
  ui.rest(world.app);
  ui.press_key(world.app, ImGuiKey_DownArrow);  // into the page, on its first game
  ui.frame(world.app);  // as the window draws after input: the focus lands
  EXPECT_TRUE(ui.focus_marked("Shovel Knight"));
  EXPECT_FALSE(ui.focus_marked("Other"));

  ui.press_key(world.app, ImGuiKey_Space);
  EXPECT_EQ(world.app.settings.blacklisted_games, std::vector<std::uint32_t>{id});
  ui.press_key(world.app, ImGuiKey_Enter);
  EXPECT_TRUE(world.app.settings.blacklisted_games.empty());

  ui.press_key(world.app, GLFW_KEY_F2);
  ASSERT_EQ(world.app.renaming, id);
  for (int i = 0; i < 13; ++i) ui.press_key(world.app, ImGuiKey_Backspace);
  ui.type_text(world.app, "ショベルナイト Ω");
  ui.press_key(world.app, ImGuiKey_Enter);
  EXPECT_FALSE(world.app.renaming);
  EXPECT_EQ(load_renames(), (RenameMap{{id, "ショベルナイト Ω"}}));
  EXPECT_TRUE(ui.focus_marked("ショベルナイト Ω")) << "the focus is back on the game";
  EXPECT_TRUE(world.app.settings.blacklisted_games.empty()) << "Enter in the field ticks nothing";

  ui.press_key(world.app, GLFW_KEY_F2);
  ui.type_text(world.app, "x");
  ui.press_key(world.app, ImGuiKey_Escape);
  EXPECT_FALSE(world.app.renaming);
  EXPECT_EQ(world.app.renames.at(id), "ショベルナイト Ω");
  EXPECT_EQ(world.app.page, MenuPage::ImportGames);
  EXPECT_TRUE(ui.focus_marked("ショベルナイト Ω")) << "Escape leaves the field, not the page";
  ui.press_key(world.app, ImGuiKey_DownArrow);
  EXPECT_TRUE(ui.focus_marked("Other")) << "the arrows carry on from the game";
}

// A name with a character beyond U+FFFF replaced as a whole: the new name
// is exactly what was typed.
TEST(ImportGamesPage, ReplacingANameWithAnEmojiKeepsNoStrayBytes) {
  UiWorld world;
  HeadlessUi ui;
  world.add_finished_scan("Epic", testing::games({"Party Pack \xF0\x9F\x8E\xAE Deluxe"}));
  const std::uint32_t id = testing::hand_made("Party Pack \xF0\x9F\x8E\xAE Deluxe").app_id;
  ui.rest(world.app);
  ui.press_key(world.app, ImGuiKey_DownArrow);
  ui.frame(world.app);
  ui.press_key(world.app, GLFW_KEY_F2);  // the field opens with its text chosen
  ui.type_text(world.app, "Party");
  ui.press_key(world.app, ImGuiKey_Enter);
  EXPECT_EQ(load_renames(), (RenameMap{{id, "Party"}}));
}

// Names with characters beyond U+FFFF and a combining accent go through the
// name field untouched: kept as they opened, nothing is written (a rename
// already holding U+FFFD stays as it is); edited, only the character edited
// changes, and renames.json holds the rest byte for byte.
TEST(ImportGamesPage, ANameKeepsEveryCharacterTheEditDidNotTouch) {
  const std::string name = "\U0001F3AE Party \U0001D518 Cafe\u0301 Pack";
  struct Case {
    const char* what;
    bool renamed_before;  // `before` is a rename; otherwise the game's own name
    std::string before;
    std::vector<ImGuiKey> keys;
    std::string typed;
    std::optional<std::string> written;
  };
  const std::vector<Case> cases = {
      {"a rename kept", true, name, {}, "", std::nullopt},
      {"the game's own name kept", false, name, {}, "", std::nullopt},
      {"a rename holding U+FFFD kept", true, "Party \uFFFD Pack", {}, "", std::nullopt},
      {"a character typed at the end", true, name, {ImGuiKey_End}, "!", name + "!"},
      {"the last character deleted", true, name, {ImGuiKey_End, ImGuiKey_Backspace}, "",
       name.substr(0, name.size() - 1)},
      {"the emoji deleted", true, name, {ImGuiKey_Home, ImGuiKey_Delete}, "", name.substr(4)},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    const std::string game = c.renamed_before ? "Party Pack" : c.before;
    world.add_finished_scan("Epic", testing::games({game}));
    const std::uint32_t id = testing::hand_made(game).app_id;
    if (c.renamed_before) world.app.renames[id] = c.before;
    ui.rest(world.app);
    ui.press_key(world.app, ImGuiKey_DownArrow);
    ui.frame(world.app);
    ui.press_key(world.app, GLFW_KEY_F2);
    ASSERT_EQ(world.app.renaming, id) << c.what;
    for (ImGuiKey key : c.keys) ui.press_key(world.app, key);
    if (!c.typed.empty()) ui.type_text(world.app, c.typed);
    ui.press_key(world.app, ImGuiKey_Enter);
    EXPECT_FALSE(world.app.renaming) << c.what;
    const std::filesystem::path file = world.config / "renames.json";
    if (c.written) {
      EXPECT_EQ(world.app.renames, (RenameMap{{id, *c.written}})) << c.what;
      EXPECT_EQ(load_renames(), (RenameMap{{id, *c.written}})) << c.what;
      EXPECT_NE(testing::read_file(file).find(*c.written), std::string::npos) << c.what << ": as UTF-8 in the file";
    } else {
      EXPECT_EQ(world.app.renames, (c.renamed_before ? RenameMap{{id, c.before}} : RenameMap{})) << c.what;
      EXPECT_FALSE(std::filesystem::exists(file)) << c.what << ": nothing written";
    }
  }
}

}  // namespace
}  // namespace kelpo
