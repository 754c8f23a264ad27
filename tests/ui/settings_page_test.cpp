// The Settings page through headless frames: which rows show, what each
// control changes (and only that), the API key field that never shows the
// key, the Steam folder field, the save bar and the scan restart.
#include "ui/settings_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "settings_world.h"
#include "ui/import_bar.h"

namespace kelpo {
namespace {
using testing::SettingsWorld;

// Where the item with `text` starts, top to bottom.
float top_of(const ui::ItemProbe& probe, std::string_view text) {
  // A missing item fails the calling test and yields -1 instead of dereferencing null, so the
  // ordering checks that follow still run.
  const ui::ItemProbe::Item* item = probe.find(text);
  EXPECT_NE(item, nullptr) << text;
  return item ? item->min.y : -1.f;
}

// Each case pairs a checkbox label with an accessor to the one field it should flip. One loop can
// then build the expected Settings by flipping only that field in a copy.
TEST(SettingsPage, EachCheckboxFlipsExactlyItsField) {
  struct Case {
    const char* label;
    // Returning bool& lets the same lambda read the copy's current value and write its negation.
    std::function<bool&(Settings&)> field;
  };
  const Case cases[] = {
      {"Download images", [](Settings& s) -> bool& { return s.steamgrid_db.enabled; }},
      {"Prefer animated images", [](Settings& s) -> bool& { return s.steamgrid_db.prefer_animated; }},
      {"Only download images for Kelpo shortcuts",
       [](Settings& s) -> bool& { return s.steamgrid_db.only_download_kelpo_images; }},
      {"Allow NSFW images", [](Settings& s) -> bool& { return s.steamgrid_db.allow_nsfw; }},
      {"Create collections", [](Settings& s) -> bool& { return s.steam.create_collections; }},
      {"Optimize for big picture",
       [](Settings& s) -> bool& { return s.steam.optimize_for_big_picture; }},
      {"Stop Steam before import", [](Settings& s) -> bool& { return s.steam.stop_steam; }},
      {"Start Steam after import", [](Settings& s) -> bool& { return s.steam.start_steam; }},
  };
  for (const Case& c : cases) {
    // A fresh world per case keeps one checkbox's click out of the next case's comparison.
    SettingsWorld world;
    // Image downloading is switched on so the image-only checkboxes are drawn and can be clicked.
    world.app.settings.steamgrid_db.enabled = true;
    // The starting settings become the saved baseline, so the unsaved flag checked below can only
    // come from the click.
    world.take_as_saved();
    // The page is laid out once before the click, so the click has a drawn checkbox to hit.
    world.frame();
    Settings expected = world.app.settings;
    // For "Allow NSFW images", only expected.steamgrid_db.allow_nsfw is negated; every other field
    // keeps app.settings' value.
    c.field(expected) = !c.field(expected);
    // Platform settings are kept in app.platforms, not in Settings, so they are captured apart to
    // show the checkbox left them alone.
    const auto platforms_before = testing::platform_texts(world.app.platforms);
    world.click(c.label);
    EXPECT_EQ(world.app.settings, expected) << c.label;
    EXPECT_EQ(testing::platform_texts(world.app.platforms), platforms_before) << c.label;
    EXPECT_TRUE(world.app.settings_unsaved) << c.label;
  }
}

TEST(SettingsPage, TooltipsOfTheCheckboxes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Prefer animated images",
       "Prefer downloading animated images over static images (this can slow Steam down but looks neat)"},
      {"Create collections", "Tries to create a games collection for each platform"},
      {"Stop Steam before import", "Stops Steam if it is running when import starts"},
      {"Start Steam after import", "Starts Steam is it is not running after the import"},
  };
  // Hovering changes no settings, so one world serves every case.
  SettingsWorld world;
  // Enabled so that "Prefer animated images" is drawn and can be hovered.
  world.app.settings.steamgrid_db.enabled = true;
  world.frame();
  for (const auto& [label, tooltip] : cases) {
    world.ui.hover(world.app, label);
    EXPECT_TRUE(world.ui.shows(tooltip)) << label;
  }
}

TEST(SettingsPage, ImageRowsShowOnlyWhileDownloadingImages) {
  const char* image_rows[] = {"Authentication key: ", "Paste from clipboard", "here", "Prefer animated images",
                              "Only download images for Kelpo shortcuts", "Allow NSFW images"};
  // Both states are checked: each image row must show exactly when downloading is enabled.
  for (bool enabled : {false, true}) {
    SettingsWorld world;
    world.app.settings.steamgrid_db.enabled = enabled;
    world.frame();
    for (const char* row : image_rows) EXPECT_EQ(world.ui.shows(row), enabled) << row;
    // The Steam heading shows either way, so a hidden image row cannot be explained by a page that
    // was not drawn.
    EXPECT_TRUE(world.ui.shows("Steam"));
  }
}

TEST(SettingsPage, EveryPanelIsDrawnInListOrderThenTheVersion) {
  for (bool enabled : {false, true}) {
    // The constructor's flag sets whether the platforms start switched on, so both panel layouts
    // are checked.
    SettingsWorld world(enabled);
    const char* headings[] = {"SteamGridDB", "Steam",           "Amazon",   "Epic Games",
                              "GoG Galaxy",  "Itch.io",         "Origin/EA Desktop",
                              "Ubisoft Connect", "Playnite",    "Xbox",     "Standalone / Loose Folders",
                              "Version: 1.11.0"};
    // Starting below any real top lets the first heading pass; each later heading must lie
    // strictly lower than the one before.
    float last = -1.f;
    for (const char* heading : headings) {
      const float top = top_of(world.ui.probe(), heading);
      EXPECT_GT(top, last) << heading << (enabled ? " (enabled)" : " (disabled)");
      last = top;
    }
    // The version line must be the last item of the frame, not just lower than the last heading.
    EXPECT_EQ(world.ui.probe().items.back().text, "Version: 1.11.0");
  }
}

TEST(AuthKeyField, TypingSetsTheKeyAndEmptyingItRemovesIt) {
  SettingsWorld world;
  world.app.settings.steamgrid_db.enabled = true;
  // With no key, the paste button shows; it vanishes once a key exists.
  world.app.settings.steamgrid_db.auth_key.reset();
  world.frame();
  EXPECT_TRUE(world.ui.shows("Paste from clipboard"));

  world.type_into("Authentication key", "k");
  world.frame();
  EXPECT_EQ(world.app.settings.steamgrid_db.auth_key, "k");
  EXPECT_FALSE(world.ui.shows("Paste from clipboard"));
  // The key affects more than this field: an "Images" entry appears elsewhere once there is one.
  EXPECT_TRUE(world.ui.shows("Images")) << "the menu shows Images once there is a key";

  // Backspace removes the only character. The emptied field leaves the key unset rather than
  // holding an empty string.
  world.ui.press_key(world.app, ImGuiKey_Backspace);
  world.frame();
  EXPECT_FALSE(world.app.settings.steamgrid_db.auth_key);
  EXPECT_TRUE(world.ui.shows("Paste from clipboard"));
  EXPECT_FALSE(world.ui.shows("Images"));
}

TEST(AuthKeyField, BlanksAreNoKey) {
  SettingsWorld world;
  world.app.settings.steamgrid_db.enabled = true;
  world.frame();
  world.type_into("Authentication key", "  \t");
  // The blanks must still not count as a key once focus has left the field.
  world.leave_field();
  EXPECT_FALSE(world.app.settings.steamgrid_db.auth_key);

  ImGui::SetClipboardText("   \n");
  world.click("Paste from clipboard");
  EXPECT_FALSE(world.app.settings.steamgrid_db.auth_key);
  // The key was unset before and after both attempts, so the settings match the saved ones.
  EXPECT_FALSE(world.app.settings_unsaved) << "nothing changed";
}

TEST(AuthKeyField, PastingTakesTheClipboardAsItIs) {
  SettingsWorld world;
  world.app.settings.steamgrid_db.enabled = true;
  world.frame();
  // The clipboard holds non-blank text wrapped in a space and CRLF. Unlike an all-blank paste, it
  // is stored untouched.
  ImGui::SetClipboardText(" 0123abcd\r\n");
  world.click("Paste from clipboard");
  EXPECT_EQ(world.app.settings.steamgrid_db.auth_key, " 0123abcd\r\n");
  EXPECT_TRUE(world.app.settings_unsaved);
  // Once the pasted key is drawn the paste button is gone, just as after typing.
  world.frame();
  EXPECT_FALSE(world.ui.shows("Paste from clipboard"));
}

// The key is drawn masked: no item of the frame carries its text, and the
// field refuses to copy it out.
TEST(AuthKeyField, TheKeyIsNeverDrawnOrCopied) {
  SettingsWorld world;
  world.app.settings.steamgrid_db.enabled = true;
  world.app.settings.steamgrid_db.auth_key = "SECRETKEY42";
  world.frame();
  // Every item's text in the frame is searched for the key.
  for (const auto& item : world.ui.probe().items) {
    EXPECT_EQ(item.text.find("SECRETKEY42"), std::string::npos) << item.text;
  }
  // The clipboard gets a known value; a copy out of the field would replace it.
  ImGui::SetClipboardText("before");
  world.ui.click(world.app, "Authentication key");
  ImGuiIO& io = ImGui::GetIO();
  // Ctrl is held on the IO state directly so the next two presses act as Ctrl+A and Ctrl+C. It is
  // released afterwards so later input is not chorded.
  io.KeyCtrl = true;
  world.ui.press_key(world.app, ImGuiKey_A);
  world.ui.press_key(world.app, ImGuiKey_C);
  io.KeyCtrl = false;
  EXPECT_STREQ(ImGui::GetClipboardText(), "before");
}

TEST(SteamLocationField, BlanksMeanTheDefaultFolderAndAFolderIsKeptAsTyped) {
  SettingsWorld world;
  world.app.settings.steam.location.reset();
  world.frame();
  // The assertion comes before leaving the field: all-blank text is taken as no folder even while
  // typing.
  world.type_into("Steam Location", "   ");
  EXPECT_FALSE(world.app.settings.steam.location);
  world.leave_field();

  // A real folder is created so the typed path names something that exists.
  const std::string folder = (world.dir / "My Steam").string();
  std::filesystem::create_directories(folder);
  // The field still holds the three spaces, so it is emptied before the folder is typed.
  world.clear_field("Steam Location");
  world.type_into("Steam Location", " " + folder);
  EXPECT_EQ(world.app.settings.steam.location, " " + folder) << "untrimmed, as typed";
  EXPECT_TRUE(world.app.settings_unsaved);
}

// A folder with characters beyond U+FFFF and a combining accent in its
// name, edited at its end: every other character stays byte for byte, in
// the settings and in config.toml.
TEST(SteamLocationField, AnEditKeepsEveryCharacterItDidNotTouch) {
  SettingsWorld world;
  // (Slashes only: config.toml doubles a backslash.)
  const std::string folder = "D:/Games/Steam \U0001F3AE \U0001D518 Cafe\u0301";
  world.app.settings.steam.location = folder;
  world.frame();
  // Clicking focuses the field. End then puts the caret after the final combining accent, so "2"
  // lands after every existing character.
  world.click("Steam Location");
  world.ui.press_key(world.app, ImGuiKey_End);
  world.ui.type(world.app, "2");
  world.leave_field();
  EXPECT_EQ(world.app.settings.steam.location, folder + "2");
  world.click("Save settings");
  // The saved file is read back to check that the same bytes, plus "2", reach the written location
  // line.
  const std::string written = testing::read_file(world.config / "config.toml");
  EXPECT_NE(written.find(fmt::format("location = \"{}2\"\n", folder)), std::string::npos) << written;
}

TEST(SteamLocationField, AFolderThatIsNotThereIsPointedOut) {
  SettingsWorld world;
  const std::filesystem::path steam = world.dir / "Another Steam";
  world.app.settings.steam.location = steam.string();
  world.frame();
  // The notice is computed each frame from the path, so creating the folder below makes it go away
  // on the next frame.
  EXPECT_TRUE(world.ui.shows("There is no folder at this path"));
  std::filesystem::create_directories(steam);
  world.frame();
  EXPECT_FALSE(world.ui.shows("There is no folder at this path"));
  testing::write_file(world.dir / "file", "x");
  // A path to an existing regular file brings the notice back.
  world.app.settings.steam.location = (world.dir / "file").string();
  world.frame();
  EXPECT_TRUE(world.ui.shows("There is no folder at this path")) << "a file is not a folder";
}

TEST(SaveSettingsBar, SaysSomethingIsUnsavedUntilSaved) {
  SettingsWorld world;
  EXPECT_FALSE(world.ui.shows("Unsaved changes"));
  // Switching the Xbox platform on is enough to make something unsaved.
  world.click("Import from Xbox");
  world.frame();
  EXPECT_TRUE(world.ui.shows("Unsaved changes"));
  world.click("Save settings");
  world.frame();
  EXPECT_FALSE(world.ui.shows("Unsaved changes"));
  const std::string written = testing::read_file(world.config / "config.toml");
  // The Xbox switch is written under the [gamepass] section. Amazon was never switched on here, so
  // it is written as disabled.
  EXPECT_NE(written.find("[gamepass]\nenabled = true"), std::string::npos) << written;
  EXPECT_NE(written.find("[amazon]\nenabled = false"), std::string::npos) << written;
}

// A change undone by hand (a box clicked again, a field typed back to what it
// held) leaves nothing to save.
TEST(SaveSettingsBar, SaysSomethingIsUnsavedOnlyWhileTheSettingsDifferFromTheSaved) {
  struct Case {
    const char* label;
    // change makes an edit and undo reverses it by hand, each through the page's own controls.
    std::function<void(SettingsWorld&)> change, undo;
  };
  const Case cases[] = {
      {"a checkbox", [](SettingsWorld& w) { w.click("Create collections"); },
       [](SettingsWorld& w) { w.click("Create collections"); }},
      {"a platform's switch", [](SettingsWorld& w) { w.click("Import from Xbox"); },
       [](SettingsWorld& w) { w.click("Import from Xbox"); }},
      {"a text field",
       [](SettingsWorld& w) {
         // A frame after typing lets the page register the edited location before the check.
         w.type_into("Steam Location", "x");
         w.frame();
       },
       [](SettingsWorld& w) {
         // Backspace removes the single typed "x", leaving the location as it started; leaving the
         // field commits that.
         w.ui.press_key(w.app, ImGuiKey_Backspace);
         w.leave_field();
       }},
  };
  for (const Case& c : cases) {
    SettingsWorld world;
    world.frame();
    c.change(world);
    world.frame();
    EXPECT_TRUE(world.ui.shows("Unsaved changes")) << c.label;
    c.undo(world);
    world.frame();
    // The flag itself must be cleared, not just the bar hidden, since the flag is what other code
    // reads.
    EXPECT_FALSE(world.app.settings_unsaved) << c.label;
    EXPECT_FALSE(world.ui.shows("Unsaved changes")) << c.label;
  }
}

// The import button writes the edited settings too; after it the bar has
// nothing to report.
TEST(SaveSettingsBar, NothingIsUnsavedAfterTheImportButtonWroteTheSettings) {
  SettingsWorld world;
  world.click("Import from Xbox");
  EXPECT_TRUE(world.app.settings_unsaved);
  world.app.settings.blacklisted_games = {7};
  // Switching to Import Games starts a scan before anything can be imported.
  world.click("Import Games");
  // This waits up to 200 frames 10 ms apart, about two seconds, until import_button_active reports
  // true, drawing a frame each time. It stops at once when the button is active.
  for (int i = 0; i < 200 && !ui::import_button_active(world.app); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    world.frame();
  }
  world.click("Import");
  EXPECT_FALSE(world.app.settings_unsaved);
  const std::string written = testing::read_file(world.config / "config.toml");
  EXPECT_NE(written.find("[gamepass]\nenabled = true"), std::string::npos) << written;
  // Back on the Settings page, the bar must agree with the cleared flag.
  world.click("Settings");
  world.frame();
  EXPECT_FALSE(world.ui.shows("Unsaved changes"));
}

TEST(SaveSettingsBar, AFailedSaveKeepsTheChangesUnsaved) {
  SettingsWorld world;
  world.click("Import from Amazon");
  // A folder in place of config.toml makes the write fail.
  std::filesystem::create_directories(world.config / "config.toml");  // a folder where the file goes
  world.click("Save settings");
  EXPECT_TRUE(world.app.settings_unsaved);
  // Only the failure notice is raised; the changes stay marked unsaved so they can be saved again.
  EXPECT_TRUE(world.app.notices.save_error);
}

// Leaving Settings for Import Games scans again with the settings as edited.
TEST(SettingsPage, ReturningToImportGamesScansWithTheEditedSettings) {
  SettingsWorld world;
  world.click("Import standalone games");
  world.click("Import Games");
  // One scan is expected, and it must be for the platform switched on just before leaving the
  // page.
  ASSERT_EQ(world.app.platform_scans.size(), 1u);
  EXPECT_EQ(world.app.platform_scans[0].name, "Standalone");
}

}  // namespace
}  // namespace kelpo
