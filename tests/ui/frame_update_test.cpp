// The frame update: which menu entries and panels show, and what a change of
// page resets or restarts.
#include "ui/frame_update.h"

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <functional>

#include "headless_ui.h"
#include "platforms/platforms_load.h"
#include "ui/frame_input.h"
#include "ui/keyboard.h"
#include "ui/window.h"
#include "core/text.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::HeadlessUi;
using testing::UiWorld;

std::vector<std::string> menu_in_order(const ui::ItemProbe& probe) {
  std::vector<std::pair<float, std::string>> found;
  for (const char* label : {"Import Games", "Images", "Settings", "Backup", "Disconnect"}) {
    // The central panel's heading may repeat a label; the menu's comes first.
    if (const auto* item = probe.find(label)) found.push_back({item->min.y, label});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> labels;
  for (auto& [y, label] : found) labels.push_back(label);
  return labels;
}

TEST(SideMenu, ShowsImagesOnlyWithAnApiKey) {
  struct Case {
    std::optional<std::string> key;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {std::nullopt, {"Import Games", "Settings", "Backup", "Disconnect"}},
      {"abc", {"Import Games", "Images", "Settings", "Backup", "Disconnect"}},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    world.app.settings.steamgrid_db.auth_key = c.key;
    world.app.page = MenuPage::Backup;  // no page heading repeats a label here
    ui.frame(world.app);
    EXPECT_EQ(menu_in_order(ui.probe()), c.entries) << (c.key ? "with key" : "without key");
  }
}

TEST(SideMenu, SaveBarOnlyOnSettingsAndImportButtonOnlyOnImportGames) {
  UiWorld world;
  HeadlessUi ui;
  for (MenuPage page : {MenuPage::ImportGames, MenuPage::Settings, MenuPage::Images, MenuPage::Backup,
                        MenuPage::Disconnect}) {
    world.app.page = page;
    ui.frame(world.app);
    EXPECT_EQ(ui.shows("Save settings"), page == MenuPage::Settings) << ui::menu_label(page);
    EXPECT_EQ(ui.shows("Import"), page == MenuPage::ImportGames) << ui::menu_label(page);
  }
}

TEST(SideMenu, ClickingTheShownPageChangesNothing) {
  UiWorld world;
  HeadlessUi ui;
  world.app.page = MenuPage::Settings;
  world.app.backups = std::vector<std::filesystem::path>{"kept.vdf"};
  world.add_scan("Epic");
  ui.frame(world.app);
  ui.click(world.app, "Settings");
  EXPECT_EQ(world.app.page, MenuPage::Settings);
  EXPECT_TRUE(world.app.backups.has_value());
  ASSERT_EQ(world.app.platform_scans.size(), 1u);
}

// The scans restart only on the direct way from Settings to Import Games. The
// test's scans are fed by the test; a restart replaces them with the scans of
// the (empty) platform list.
TEST(SideMenu, RestartsScansOnlyFromSettingsToImportGames) {
  struct Case {
    const char* name;
    std::vector<const char*> clicks;  // starting on Settings
    bool restarted;
  };
  const Case cases[] = {
      {"Settings to Import Games", {"Import Games"}, true},
      {"through Backup", {"Backup", "Import Games"}, false},
      {"to Disconnect", {"Disconnect"}, false},
      {"twice", {"Import Games", "Settings", "Import Games"}, true},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    world.app.page = MenuPage::Settings;
    world.add_scan("Epic");
    ui.frame(world.app);
    for (const char* label : c.clicks) {
      world.app.backups = std::vector<std::filesystem::path>{};
      ui.click(world.app, label);
      EXPECT_FALSE(world.app.backups.has_value() && world.app.page != MenuPage::Backup)
          << c.name << ": a change of page empties the backups";
    }
    EXPECT_EQ(world.app.page, c.clicks.back() == std::string("Import Games") ? MenuPage::ImportGames
                                                                             : MenuPage::Disconnect)
        << c.name;
    EXPECT_EQ(world.app.platform_scans.empty(), c.restarted) << c.name;
  }
}

TEST(SideMenu, EveryEntryIsDrawnInTheFrameOfAChange) {
  UiWorld world;
  HeadlessUi ui;
  ui.frame(world.app);
  ImGui::GetIO().MousePos = ui.centre_of("Settings");
  ui.frame(world.app);
  ImGui::GetIO().MouseDown[0] = true;
  ui.frame(world.app);
  ImGui::GetIO().MouseDown[0] = false;
  ui.frame(world.app);  // the click lands in this frame
  EXPECT_EQ(world.app.page, MenuPage::Settings);
  EXPECT_TRUE(ui.shows("Backup"));
  EXPECT_TRUE(ui.shows("Disconnect"));
}

TEST(SaveSettingsBar, WritesConfigAndShowsAFailureInRed) {
  UiWorld world;
  HeadlessUi ui;
  world.app.page = MenuPage::Settings;
  world.app.settings.blacklisted_games = {0x80000001u};
  ui.frame(world.app);
  ui.click(world.app, "Save settings");
  const std::string written = testing::read_file(world.config / "config.toml");
  EXPECT_NE(written.find("2147483649"), std::string::npos) << written;
  EXPECT_FALSE(world.app.notices.save_error);

  // A folder where the file should be: the write fails.
  std::filesystem::remove(world.config / "config.toml");
  std::filesystem::create_directories(world.config / "config.toml");
  ui.click(world.app, "Save settings");
  ui.rest(world.app);
  ASSERT_TRUE(world.app.notices.save_error);
  EXPECT_TRUE(world.app.notices.save_error->starts_with("Failed to save settings: "));
  EXPECT_TRUE(ui.shows(*world.app.notices.save_error));
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

// Scrolls the area under the pointer at `text` down by `notches`.
void scroll_down_at(testing::HeadlessUi& ui, UiApp& app, std::string_view text, int notches) {
  ImGui::GetIO().MousePos = ui.centre_of(text);
  for (int i = 0; i < notches; ++i) {
    ImGui::GetIO().MouseWheel = -5.f;
    ui.frame(app);
  }
  ImGui::GetIO().MouseWheel = 0.f;
  ui.rest(app);
}

// Import Games and Settings each scroll on their own, and each opens at its
// top whatever the other (or its own last visit) left.
TEST(CentralPanel, EveryPageOpensAtItsTop) {
  testing::UiWorld world;
  testing::HeadlessUi ui;
  std::vector<ShortcutToImport> list;
  for (int i = 0; i < 300; ++i) list.push_back({testing::hand_made(fmt::format("Game {:03}", i))});
  world.add_finished_scan("Epic", list);
  world.app.platforms = load_platforms();
  ui.frame(world.app);

  scroll_down_at(ui, world.app, "Game 000", 20);
  ASSERT_FALSE(ui.shows("Game 000")) << "Import Games scrolled";
  ui.click(world.app, "Settings");
  ui.frame(world.app);
  const float below_heading = ui.probe().find("Settings", 1)->max.y;
  ASSERT_NE(ui.probe().find("SteamGridDB"), nullptr);
  EXPECT_GT(ui.probe().find("SteamGridDB")->min.y, below_heading) << "Settings opens at its top";

  scroll_down_at(ui, world.app, "SteamGridDB", 20);
  ASSERT_LT(ui.probe().find("SteamGridDB")->min.y, below_heading) << "Settings scrolled";
  ui.click(world.app, "Import Games");
  ui.frame(world.app);
  // (The return from Settings has started new scans, which found other games.)
  const char* first_label = "Select the games you want to import into steam";
  ASSERT_NE(ui.probe().find(first_label), nullptr);
  EXPECT_GT(ui.probe().find(first_label)->min.y, ui.probe().find("Import Games", 1)->max.y)
      << "Import Games opens at its top";
  ui.click(world.app, "Settings");
  ui.frame(world.app);
  EXPECT_GT(ui.probe().find("SteamGridDB")->min.y, below_heading) << "and so does Settings, again";
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

// At the least window size the side menu, the import button (with a status
// line under it) and the save bar are all in view.
TEST(SideMenu, EverythingStaysInViewAtTheLeastWindowSize) {
  testing::UiWorld world;
  testing::HeadlessUi ui;
  world.add_finished_scan("Epic", testing::games({"Alpha"}));
  world.app.settings.steamgrid_db.auth_key = "key";  // five menu entries
  world.app.import_progress = make_watch_channel<ImportProgress>(progress::Done{}).second;
  const ImVec2 size(static_cast<float>(ui::kSmallestWindowSize.width),
                    static_cast<float>(ui::kSmallestWindowSize.height));
  ImGui::GetIO().DisplaySize = size;
  ui.frame(world.app);
  ui.frame(world.app);
  for (const char* item : {"Disconnect", "Import", "Done importing games"}) {
    const ui::ItemProbe::Item* found = ui.probe().find(item);
    ASSERT_NE(found, nullptr) << item;
    EXPECT_LE(found->max.y, size.y) << item;
  }
  EXPECT_GE(ui.probe().find("Import")->min.y, ui.probe().find("Disconnect")->max.y) << "below the menu";
  world.app.page = MenuPage::Settings;
  ui.frame(world.app);
  ui.frame(world.app);
  ASSERT_NE(ui.probe().find("Save settings"), nullptr);
  EXPECT_LE(ui.probe().find("Save settings")->max.y, size.y);
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

// Every byte a frame hands to the renderer: vertices, indices and commands.
std::string drawn_bytes() {
  std::string bytes;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    bytes.append(reinterpret_cast<const char*>(list->VtxBuffer.Data), list->VtxBuffer.size_in_bytes());
    bytes.append(reinterpret_cast<const char*>(list->IdxBuffer.Data), list->IdxBuffer.size_in_bytes());
    for (const ImDrawCmd& command : list->CmdBuffer) {
      bytes.append(reinterpret_cast<const char*>(&command.ClipRect), sizeof command.ClipRect);
      bytes.append(reinterpret_cast<const char*>(&command.TextureId), sizeof command.TextureId);
      bytes.append(reinterpret_cast<const char*>(&command.ElemCount), sizeof command.ElemCount);
    }
  }
  return bytes;
}

// With the pointer resting on a page and no input, a frame draws what the
// one before drew, keeps the mouse cursor's shape and asks for no further
// frame, so the window may wait for input and skip wake-ups that bring none.
TEST(AtRest, AFrameWithoutInputChangesNothing) {
  struct Case {
    MenuPage page;
    const char* under_pointer;
    ImGuiMouseCursor cursor;
  };
  const Case cases[] = {
      {MenuPage::ImportGames, "Alpha", ImGuiMouseCursor_Arrow},
      {MenuPage::ImportGames, "Backup", ImGuiMouseCursor_Arrow},
      {MenuPage::Settings, "Steam Location", ImGuiMouseCursor_TextInput},
      {MenuPage::Settings, "here", ImGuiMouseCursor_Hand},
      {MenuPage::Settings, "Save settings", ImGuiMouseCursor_Arrow},
      {MenuPage::Images, "Images", ImGuiMouseCursor_Arrow},
      {MenuPage::Backup, "Backup", ImGuiMouseCursor_Arrow},
      {MenuPage::Disconnect, "Disconnect", ImGuiMouseCursor_Arrow},
  };
  for (const Case& c : cases) {
    const std::string name = fmt::format("{} under the pointer on {}", c.under_pointer, ui::menu_label(c.page));
    testing::UiWorld world;
    testing::HeadlessUi ui;
    world.add_finished_scan("Epic", testing::games({"Alpha", "Beta"}));
    world.app.settings.steamgrid_db.enabled = true;
    world.app.settings.steamgrid_db.auth_key = "key";
    world.app.page = c.page;
    ui.frame(world.app);
    ui.hover(world.app, c.under_pointer);
    ASSERT_EQ(ImGui::GetMouseCursor(), c.cursor) << name;
    ASSERT_FALSE(ui.redraw_requested()) << name;
    const std::string before = drawn_bytes();
    ASSERT_FALSE(before.empty()) << name;
    for (int frame = 0; frame < 3; ++frame) {
      ui.frame(world.app);
      EXPECT_EQ(ImGui::GetMouseCursor(), c.cursor) << name << ", frame " << frame;
      EXPECT_FALSE(ui.redraw_requested()) << name << ", frame " << frame;
      EXPECT_TRUE(drawn_bytes() == before) << name << ", frame " << frame << " drew something else";
    }
  }
}

// Every kind of input counts in the frame that takes it, and only there:
// the window draws the frames after it, and no more once nothing changes.
TEST(AfterInput, EachKindOfInputCountsInTheFrameThatTakesIt) {
  struct Case {
    const char* name;
    std::function<void(ImGuiIO&)> give, take_back;
  };
  const Case cases[] = {
      {"left button pressed", [](ImGuiIO& io) { io.MouseDown[0] = true; }, [](ImGuiIO& io) { io.MouseDown[0] = false; }},
      {"right button pressed", [](ImGuiIO& io) { io.MouseDown[1] = true; }, [](ImGuiIO& io) { io.MouseDown[1] = false; }},
      {"pointer moved", [](ImGuiIO& io) { io.MousePos.x += 7; }, [](ImGuiIO& io) { io.MousePos.x -= 7; }},
      {"wheel turned", [](ImGuiIO& io) { io.MouseWheel = -1; }, nullptr},
      {"character typed", [](ImGuiIO& io) { io.AddInputCharacter('k'); }, nullptr},
      {"key pressed", [](ImGuiIO& io) { io.KeysDown[ImGuiKey_Tab] = true; },
       [](ImGuiIO& io) { io.KeysDown[ImGuiKey_Tab] = false; }},
  };
  for (const Case& c : cases) {
    testing::UiWorld world;
    testing::HeadlessUi ui;
    world.app.page = MenuPage::Settings;
    bool took = false;
    const auto frame = [&] {
      ui.frame([&] {
        took = ui::frame_took_input(ImGui::GetIO());
        ui::update(world.app);
      });
    };
    ImGui::GetIO().MousePos = ImVec2(600, 400);
    frame();
    frame();
    EXPECT_FALSE(took) << c.name << ": at rest";
    c.give(ImGui::GetIO());
    frame();
    EXPECT_TRUE(took) << c.name;
    frame();
    EXPECT_FALSE(took) << c.name << ": the frame after";
    if (!c.take_back) continue;
    c.take_back(ImGui::GetIO());
    frame();
    EXPECT_TRUE(took) << c.name << ": taken back";
    frame();
    EXPECT_FALSE(took) << c.name << ": the frame after it was taken back";
  }
}

// A click on a menu entry is taken while the menu is drawn: the page beneath
// changes in that frame, but the menu shows the new choice only in the next
// one. The frame that took the click says it took input, so the window
// draws the next frame too rather than waiting with the old choice shown.
TEST(AfterInput, TheMenuShowsANewPageInTheFrameAfterTheClick) {
  testing::UiWorld world;
  testing::HeadlessUi ui;
  world.add_finished_scan("Epic", testing::games({"Alpha"}));
  bool took = false;
  const auto frame = [&] {
    ui.frame([&] {
      took = ui::frame_took_input(ImGui::GetIO());
      ui::update(world.app);
    });
  };
  frame();
  ui.hover(world.app, ui::menu_label(MenuPage::Settings));
  ImGuiIO& io = ImGui::GetIO();
  io.MouseDown[0] = true;
  frame();
  const bool changed_on_press = world.app.page == MenuPage::Settings;
  EXPECT_TRUE(took) << "the press";
  io.MouseDown[0] = false;
  if (!changed_on_press) frame();
  ASSERT_EQ(world.app.page, MenuPage::Settings);
  EXPECT_TRUE(took) << "the frame that changed the page";
  const std::string changed = drawn_bytes();
  frame();
  EXPECT_NE(drawn_bytes(), changed) << "the frame after the click drew the same: the menu was up to date already";
  const std::string shown = drawn_bytes();
  frame();
  frame();
  EXPECT_FALSE(took);
  EXPECT_EQ(drawn_bytes(), shown) << "the page still changed once the click's frames were drawn";
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::HeadlessUi;
using testing::UiWorld;

// Ctrl+Tab takes the focus to the side panel, whose entries and import
// button the arrows and Tab walk through, the one in focus marked; Space or
// Enter opens a page, and Ctrl+Tab goes back to the page.
TEST(SideMenu, TheKeyboardReachesEveryEntryAndTheImportButton) {
  UiWorld world;
  HeadlessUi ui;
  world.add_finished_scan("Epic", testing::games({"Shovel Knight"}));
  const std::vector<std::string> controls = {"Import Games", "Settings", "Backup", "Disconnect", "Import"};
  ui.rest(world.app);
  ui.frame(world.app);  // ImGui offers a panel to Ctrl+Tab from its second frame on
  ui.next_panel(world.app);
  for (ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_Tab}) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      for (std::size_t j = 0; j < controls.size(); ++j) {
        EXPECT_EQ(ui.focus_marked(controls[j]), i == j) << controls[i] << " in focus: " << controls[j];
      }
      if (i + 1 < controls.size()) ui.press_key(world.app, key);
    }
    // Back to the top: the arrow stops at the last control, Tab goes round.
    ui.press_key(world.app, key == ImGuiKey_Tab ? ImGuiKey_Tab : ImGuiKey_UpArrow);
    for (std::size_t i = 0; key != ImGuiKey_Tab && i + 2 < controls.size(); ++i) ui.press_key(world.app, ImGuiKey_UpArrow);
    EXPECT_TRUE(ui.focus_marked("Import Games")) << "round with " << (key == ImGuiKey_Tab ? "Tab" : "the arrows");
  }

  // (Backup, not Settings: the way back from Settings scans again.)
  ui.press_key(world.app, ImGuiKey_DownArrow);
  ui.press_key(world.app, ImGuiKey_DownArrow);
  ui.press_key(world.app, ImGuiKey_Space);
  EXPECT_EQ(world.app.page, MenuPage::Backup);
  EXPECT_TRUE(ui.focus_marked("Backup")) << "the focus stays on the entry";
  ui.press_key(world.app, ImGuiKey_UpArrow);
  ui.press_key(world.app, ImGuiKey_UpArrow);
  ui.press_key(world.app, ImGuiKey_Enter);
  EXPECT_EQ(world.app.page, MenuPage::ImportGames);
  ui.next_panel(world.app);
  ui.press_key(world.app, ImGuiKey_DownArrow);
  ui.frame(world.app);
  EXPECT_TRUE(ui.focus_marked("Shovel Knight")) << "Ctrl+Tab and an arrow lead back into the page";
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

// A key that went down and up again while a frame was drawn counts as
// pressed in the next frame and released in the one after; a key held, or
// one pressed and held, is left as the back end set it.
TEST(KeyTaps, AKeyTappedBetweenTwoFramesIsDownForOneFrame) {
  HeadlessUi ui;
  ui::KeyTaps taps;
  ImGuiIO& io = ImGui::GetIO();
  auto frame = [&] {
    taps.before_frame(io);
    ImGui::NewFrame();
    const bool enter = ImGui::IsKeyPressed(GLFW_KEY_ENTER, false), ctrl = io.KeyCtrl;
    ImGui::Render();
    return std::pair{enter, ctrl};
  };
  // Ctrl+Enter tapped: both keys down and up between frames, as the back
  // end leaves them (up).
  for (int key : {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_ENTER}) taps.key_event(key, true);
  for (int key : {GLFW_KEY_ENTER, GLFW_KEY_LEFT_CONTROL}) taps.key_event(key, false);
  EXPECT_EQ(frame(), (std::pair{true, true}));
  EXPECT_EQ(frame(), (std::pair{false, false}));
  EXPECT_FALSE(io.KeysDown[GLFW_KEY_ENTER]) << "up once shown";

  // Pressed and held: the back end has it down; it stays down.
  taps.key_event(GLFW_KEY_ENTER, true);
  io.KeysDown[GLFW_KEY_ENTER] = true;
  EXPECT_EQ(frame(), (std::pair{true, false}));
  EXPECT_EQ(frame(), (std::pair{false, false}));
  EXPECT_TRUE(io.KeysDown[GLFW_KEY_ENTER]);
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::HeadlessUi;
using testing::UiWorld;

enum class Opened { MenuArrows, MenuTab, Pointer };

const char* opened_name(Opened how) {
  switch (how) {
    case Opened::MenuArrows: return "the menu's arrows and Enter";
    case Opened::MenuTab: return "Tab and Enter in the menu";
    case Opened::Pointer: return "the pointer";
  }
  return "";
}

// Opens `page` from the side menu the way `how` says. The menu's entries
// with an API key: Import Games, Images, Settings, Backup, Disconnect.
void open_page(HeadlessUi& ui, UiApp& app, MenuPage page, Opened how) {
  if (how == Opened::Pointer) {
    ui.click(app, ui::menu_label(page));
    return;
  }
  const int entry = page == MenuPage::ImportGames ? 0
                    : page == MenuPage::Images    ? 1
                    : page == MenuPage::Settings  ? 2
                    : page == MenuPage::Backup    ? 3
                                                  : 4;
  ui.next_panel(app);
  for (int i = 0; i < 5; ++i) ui.press_key(app, ImGuiKey_UpArrow);
  for (int i = 0; i < entry; ++i) ui.press_key(app, how == Opened::MenuTab ? ImGuiKey_Tab : ImGuiKey_DownArrow);
  ui.press_key(app, ImGuiKey_Enter);
}

// However a page was opened, and whatever had the focus on the page before,
// Ctrl+Tab from the menu and then the first arrow or Tab frame a control of
// the new page.
TEST(Keyboard, EveryPageTakesKeysHoweverItWasOpened) {
  const MenuPage pages[] = {MenuPage::ImportGames, MenuPage::Images, MenuPage::Settings, MenuPage::Backup,
                            MenuPage::Disconnect};
  for (MenuPage page : pages) {
    for (Opened how : {Opened::MenuArrows, Opened::MenuTab, Opened::Pointer}) {
      for (ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_Tab}) {
        const std::string name = fmt::format("{} opened by {}, then {}", ui::menu_label(page), opened_name(how),
                                              key == ImGuiKey_Tab ? "Tab" : "Down");
        UiWorld world;
        HeadlessUi ui;
        world.add_finished_scan("Epic", testing::games({"Shovel Knight"}));
        world.add_user("42", {testing::kelpo_made("Portal")});
        world.app.settings.steamgrid_db.auth_key = "key";
        // The focus starts on a control of another page, as someone at the
        // keyboard leaves it.
        world.app.page = page == MenuPage::ImportGames ? MenuPage::Backup : MenuPage::ImportGames;
        ui.rest(world.app);
        ui.frame(world.app);
        ui.press_key(world.app, ImGuiKey_DownArrow);
        ui.frame(world.app);
        ASSERT_TRUE(ui.page_control_framed()) << name << ": the start";
        open_page(ui, world.app, page, how);
        ASSERT_EQ(world.app.page, page) << name;
        ui.frame(world.app);
        ui.next_panel(world.app);
        ui.press_key(world.app, key);
        ui.frame(world.app);
        EXPECT_TRUE(ui.page_control_framed()) << name;
      }
    }
  }
}


bool focus_in_panel(std::string_view prefix) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.NavWindow && std::string_view(g.NavWindow->RootWindow->Name).starts_with(prefix);
}

// On Settings, one quick Ctrl+Tab swaps between the page and the side menu,
// also once the save bar has had the focus; Ctrl held and Tab pressed twice
// reaches the bar.
TEST(Keyboard, AQuickCtrlTabSwapsBetweenThePageAndTheMenu) {
  UiWorld world;
  HeadlessUi ui;
  world.app.page = MenuPage::Settings;
  ui.rest(world.app);
  ui.frame(world.app);
  ui.click(world.app, "Save settings");
  ui.rest(world.app);
  ASSERT_TRUE(focus_in_panel("Save settings##"));
  ui.next_panel(world.app);
  EXPECT_TRUE(focus_in_panel("Page##")) << "from the bar";
  ui.next_panel(world.app);
  EXPECT_TRUE(focus_in_panel("Menu##")) << "from the page";
  ui.next_panel(world.app);
  EXPECT_TRUE(focus_in_panel("Page##")) << "from the menu";

  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = true;
  for (int press = 0; press < 2; ++press) {
    io.KeysDown[ImGuiKey_Tab] = true;
    ui.frame(world.app);
    io.KeysDown[ImGuiKey_Tab] = false;
    ui.frame(world.app);
  }
  io.KeyCtrl = false;
  ui.frame(world.app);
  ui.frame(world.app);
  EXPECT_TRUE(focus_in_panel("Save settings##")) << "Ctrl held, Tab twice";
}


// Enter on a control that the action takes away (the last row of a list,
// the row a restore moves): the focus goes on to a control still drawn,
// framed, without another key.
TEST(Keyboard, TheFocusStaysShownWhenItsControlGoes) {
  struct Case {
    const char* name;
    MenuPage page;
    std::vector<ShortcutRecord> shortcuts;  // of user 111
    const char* backup;                     // a backup of user 111, or none
    const char* pressed;                    // the control Enter presses
  };
  const Case cases[] = {
      {"disconnecting the last of two", MenuPage::Disconnect,
       {testing::kelpo_made("Alpha"), testing::kelpo_made("Omega")}, nullptr, "Omega"},
      {"restoring the only backup", MenuPage::Backup, {testing::hand_made("Current")},
       "111-2024-01-01-00-00-00-shortcuts.vdf", "111-2024-01-01-00-00-00-shortcuts.vdf"},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    world.add_user("111", c.shortcuts);
    std::string pressed = c.pressed;
    if (c.backup) {
      const auto file = world.config / "backup" / c.backup;
      testing::write_file(file, testing::shortcuts_file_bytes({testing::hand_made("Old")}));
      pressed = path_text(file);
    }
    world.app.page = c.page;
    ui.rest(world.app);
    ui.frame(world.app);
    bool reached = false;
    for (int i = 0; i < 12 && !reached; ++i) {
      ui.press_key(world.app, ImGuiKey_DownArrow);
      ui.frame(world.app);
      reached = ui.probe().find(pressed) && ui.focus_marked(pressed);
    }
    ASSERT_TRUE(reached) << c.name;
    ui.press_key(world.app, ImGuiKey_Enter);
    for (int i = 0; i < 4; ++i) ui.frame(world.app);
    EXPECT_TRUE(ui.page_control_framed()) << c.name;
  }
}

}  // namespace
}  // namespace kelpo
