// Texts that are wider than the pages at the window's smaller sizes: long
// names end in "…" and show whole on hover; sentences break only between
// words, with a link in its place among them; paths break only after their
// separators. Drawn through headless frames; each line a widget draws is
// one item of the probe.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "core/text.h"
#include "headless_ui.h"
#include "ui_world.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using testing::HeadlessUi;
using testing::kelpo_made;
using testing::UiWorld;

const std::string kEllipsis = "\xE2\x80\xA6";

struct Size {
  const char* name;
  ImVec2 display;
};
const Size kSmallSizes[] = {{"640x500", ImVec2(640, 500)}, {"800x600", ImVec2(800, 600)}};

struct SizedWorld : UiWorld {
  HeadlessUi ui;
  explicit SizedWorld(ImVec2 display) { ImGui::GetIO().DisplaySize = display; }
  void frames() {
    // The second frame lays out with the scroll bars the first one found.
    ui.frame(app);
    ui.frame(app);
  }
};

// The right edge of what shows of the innermost window that `item` starts
// in: anything drawn past it is cut off.
float visible_right(const ui::ItemProbe::Item& item) {
  float right = -1.f, width = FLT_MAX;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (!window->Active || (window->Flags & ImGuiWindowFlags_Tooltip)) continue;
    const ImRect& clip = window->InnerClipRect;
    if (item.min.x < clip.Min.x - 1 || item.min.x >= clip.Max.x || item.min.y < clip.Min.y - 1 ||
        item.min.y >= clip.Max.y || clip.GetWidth() >= width) {
      continue;
    }
    right = clip.Max.x;
    width = clip.GetWidth();
  }
  return right;
}

void expect_visible(const ui::ItemProbe::Item& item, const std::string& where) {
  EXPECT_LE(item.max.x, visible_right(item) + 0.5f) << where << ": runs off at the right: " << item.shown;
}

// The lines `text` was drawn in (from its `first` on): each on the page and
// one line high, and together the whole text, broken only at blanks (which
// the break swallows) or, for a path, only after a separator.
void expect_lines(const ui::ItemProbe& probe, std::string_view text, bool at_blanks, const std::string& where,
                  std::size_t first = 0) {
  const std::vector<const ui::ItemProbe::Item*> lines = probe.all(text);
  ASSERT_GT(lines.size(), first) << where << ": not drawn: " << text;
  std::string joined;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const ui::ItemProbe::Item& line = *lines[i];
    expect_visible(line, where);
    EXPECT_LE(line.max.y - line.min.y, ui::kHeadingFontSize + 1) << where << ": more than one line: " << line.shown;
    if (i > first && at_blanks) joined += ' ';
    if (i + 1 < lines.size() && !at_blanks) {
      const char last = line.shown.empty() ? '\0' : line.shown.back();
      EXPECT_TRUE(last == '/' || last == '\\') << where << ": a path broken inside a name: " << line.shown;
    }
    joined += line.shown;
  }
  const std::string_view whole = first == 0 ? text : text.substr(lines[first - 1]->shown.size() + 1);
  EXPECT_EQ(joined, whole) << where << ": broken inside a word";
}

constexpr std::string_view kLongName =
    "The Elder Scrolls V: Skyrim Special Edition - Anniversary Upgrade with every Creation Club item";
constexpr std::string_view kLongCyrillicName =
    "Ведьмак 3: Дикая Охота - Издание Игра года с дополнениями Каменные сердца и Кровь и вино";

TEST(CutNames, ALongNameEndsInAnEllipsisAndShowsWholeOnHover) {
  struct Page {
    const char* name;
    MenuPage page;
  };
  for (const Page page : {Page{"Import Games", MenuPage::ImportGames}, Page{"Disconnect", MenuPage::Disconnect}}) {
    for (std::string_view name : {kLongName, kLongCyrillicName}) {
      const std::string where = fmt::format("{}: {}", page.name, name);
      SizedWorld world(ImVec2(640, 500));
      world.app.page = page.page;
      world.add_finished_scan("Epic Games", testing::games({name, "Short"}));
      world.add_user("111", {kelpo_made(name), kelpo_made("Short")});
      world.frames();
      const ui::ItemProbe::Item* item = world.ui.probe().find(name);
      ASSERT_NE(item, nullptr) << where;
      expect_visible(*item, where);
      ASSERT_TRUE(item->shown.ends_with(kEllipsis)) << where << ": " << item->shown;
      const std::string kept = item->shown.substr(0, item->shown.size() - kEllipsis.size());
      EXPECT_GT(kept.size(), 10u) << where;
      EXPECT_TRUE(name.starts_with(kept)) << where << ": " << kept;
      EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << where << ": cut inside a character";
      EXPECT_EQ(world.ui.probe().find("Short")->shown, "Short") << where << ": a name that fits stays whole";

      world.ui.hover(world.app, name);
      const ui::ItemProbe::Item* tooltip = world.ui.probe().find(name, 1);
      ASSERT_NE(tooltip, nullptr) << where << ": no tooltip";
      EXPECT_EQ(tooltip->shown, name) << where;
    }
  }
}

// The world of the two tests below: two users with a shortcut Kelpo made
// (so the Disconnect page heads each list with its file's path), a backup
// that was restored, and image downloads on (so Settings shows its link).
struct TextsWorld : SizedWorld {
  const std::string backup_file = "1234567890-2024-03-09-14-05-59-shortcuts.vdf";
  explicit TextsWorld(ImVec2 display) : SizedWorld(display) {
    add_user("111", {kelpo_made("Ours")});
    add_user("1234567890", {kelpo_made("Ours")});
    app.settings.steamgrid_db.enabled = true;
    testing::write_file(config / "backup" / backup_file, "");
    app.last_restored = config / "backup" / backup_file;
  }
  const ui::ItemProbe& on(MenuPage page) {
    app.page = page;
    frames();
    return ui.probe();
  }
};

TEST(BrokenTexts, SentencesBreakOnlyBetweenWordsWithTheLinkInItsPlace) {
  for (const Size& size : kSmallSizes) {
    TextsWorld world(size.display);
    expect_lines(world.on(MenuPage::ImportGames),
                 "Check the settings if Kelpo didn't find the game you where looking for", true, size.name);
    expect_lines(world.on(MenuPage::Backup),
                 "Click a backup to restore it, your current shortcuts will be backed up first", true, size.name);
    for (const char* intro : {"In this section you can add a shortcut that Kelpo is not in control of.",
                              "This prevents Kelpo from deleting or updating a shortcut it orignally added.",
                              "This is useful if you want to manully edit a shortcut after Kelpo has imported it."}) {
      expect_lines(world.on(MenuPage::Disconnect), intro, true, size.name);
    }

    const std::string sentence = "To download images you need an API Key from SteamGridDB, you can find yours here";
    const ui::ItemProbe& settings = world.on(MenuPage::Settings);
    expect_lines(settings, sentence, true, size.name);
    const std::vector<const ui::ItemProbe::Item*> lines = settings.all(sentence);
    const ui::ItemProbe::Item* link = settings.find("here");
    EXPECT_NE(link, nullptr) << size.name;
    if (!link || lines.empty()) continue;
    EXPECT_NEAR(link->min.y, lines.back()->min.y, 1.f) << size.name << ": the link is not on the last line";
    EXPECT_GE(link->min.x, lines.back()->max.x - ImGui::CalcTextSize("here").x - 1)
        << size.name << ": the link is not at the end of the sentence";
  }
}

TEST(BrokenTexts, PathsBreakOnlyAfterTheirSeparators) {
  for (const Size& size : kSmallSizes) {
    TextsWorld world(size.display);
    const ui::ItemProbe& disconnect = world.on(MenuPage::Disconnect);
    for (const char* user : {"111", "1234567890"}) {
      expect_lines(disconnect, path_text(world.user_file(user)), false, size.name);
    }

    // The path in the body font, under the heading.
    const ui::ItemProbe& backups = world.on(MenuPage::Backup);
    const std::string restored = "Last restored " + quote_path(*world.app.last_restored);
    const std::vector<const ui::ItemProbe::Item*> lines = backups.all(restored);
    EXPECT_GE(lines.size(), 2u) << size.name;
    if (lines.size() >= 2) {
      EXPECT_EQ(lines[0]->shown, "Last restored") << size.name;
      for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i]->max.y - lines[i]->min.y, ui::kBodyFontSize + 1) << size.name << ": " << lines[i]->shown;
      }
      expect_lines(backups, restored, false, size.name, 1);
    }

    // A backup's path loses its first folders, never its user or time.
    const ui::ItemProbe::Item* backup = backups.find(path_text(world.config / "backup" / world.backup_file));
    EXPECT_NE(backup, nullptr) << size.name;
    if (!backup) continue;
    expect_visible(*backup, size.name);
    EXPECT_TRUE(backup->shown.ends_with(world.backup_file)) << size.name << ": " << backup->shown;
  }
}

#ifndef _WIN32
// With no browser opener (xdg-open) to be found, or one that fails (as
// xdg-open does with BROWSER=/bin/false), a click on the link says so under
// the sentence, where the user looks, once the opener has given its verdict.
TEST(BrokenTexts, ALinkThatCannotOpenSaysWhyUnderItsSentence) {
  struct Case {
    const char* opener;  // the xdg-open script, or nullptr for none
    const char* why;
  };
  const Case cases[] = {
      {nullptr, "xdg-open was not found"},
      {"#!/bin/sh\nexit 3\n", "xdg-open failed (exit code: 3)"},
  };
  for (const Case& c : cases) {
    SizedWorld world(ImVec2(640, 500));
    testing::TempDir bin;
    if (c.opener) {
      testing::write_file(bin / "xdg-open", c.opener);
      fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }
    testing::ScopedEnv path("PATH", bin.path().string());
    world.app.settings.steamgrid_db.enabled = true;
    world.app.page = MenuPage::Settings;
    world.frames();
    world.ui.click(world.app, "here");
    ASSERT_TRUE(world.ui.links().wait_until_idle(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    world.ui.rest(world.app);
    const std::string failure =
        "Could not open https://www.steamgriddb.com/profile/preferences/api in the browser: " + std::string(c.why);
    const ui::ItemProbe::Item* shown = world.ui.probe().find(failure);
    ASSERT_NE(shown, nullptr) << c.why << ": the failure is not shown";
    const ui::ItemProbe::Item* link = world.ui.probe().find("here");
    ASSERT_NE(link, nullptr);
    EXPECT_GE(shown->min.y, link->max.y) << c.why << ": under the sentence";
    EXPECT_LT(shown->min.y, link->max.y + 2 * ImGui::GetStyle().ItemSpacing.y) << c.why << ": right under the sentence";
    for (const ui::ItemProbe::Item* line : world.ui.probe().all(failure)) expect_visible(*line, c.why);
  }
}
#endif

}  // namespace
}  // namespace kelpo
