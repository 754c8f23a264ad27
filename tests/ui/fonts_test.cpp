// The window's fonts: every character of the names shown is baked into the
// atlas, from the embedded font or a system font, and the atlas is built
// again only when a name brings characters it lacks.
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include "headless_ui.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::games;
using testing::HeadlessUi;
using testing::UiWorld;

// Names in the scripts a library holds.
const std::vector<std::string> kNames = {
    "Ōkami HD",          "Wiedźmin 3: Dziki Gon", "Ведьмак",     "Η Οδύσσεια",
    "大神 絶景版",       "ドラゴンクエスト",      "스타크래프트", "Tiếng Việt",
    "Mario\xE2\x80\x94Kart",  // em dash
};

// A context of the test's own, which writes no imgui.ini.
void create_context() {
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
}

bool baked(ImFont* font, char32_t c) { return font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr; }

TEST(WindowFonts, BakesEveryCharacterOfTheNamesShown) {
  create_context();
  ui::WindowFonts fonts(testing::system_font_finder());
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  for (const std::string& name : kNames) fonts.note(name);
  ASSERT_TRUE(fonts.wants_build());
  fonts.build(atlas);
  EXPECT_FALSE(fonts.wants_build());
  ASSERT_EQ(atlas.Fonts.Size, 2) << "text and headings";

  for (const std::string& name : kNames) {
    for (char32_t c : ui::code_points_of(name)) {
      bool in_ranges = false;
      for (const auto& source : fonts.sources()) {
        for (std::size_t i = 0; source.ranges[i]; i += 2) {
          in_ranges = in_ranges || (c >= source.ranges[i] && c <= source.ranges[i + 1]);
        }
      }
      EXPECT_TRUE(in_ranges) << name << ": U+" << std::hex << static_cast<int>(c);
      EXPECT_TRUE(baked(atlas.Fonts[0], c)) << name << ": U+" << std::hex << static_cast<int>(c);
      EXPECT_TRUE(baked(atlas.Fonts[1], c)) << name << " (heading): U+" << std::hex << static_cast<int>(c);
    }
  }
  // Japanese, Korean and the rest come from the system; Latin, Greek,
  // Cyrillic and Vietnamese from the embedded font.
  ASSERT_GE(fonts.sources().size(), 2u);
  EXPECT_TRUE(fonts.sources()[0].face.file.empty());
  for (std::size_t i = 1; i < fonts.sources().size(); ++i) {
    for (std::size_t r = 0; fonts.sources()[i].ranges[r]; ++r) {
      EXPECT_GE(fonts.sources()[i].ranges[r], 0x1100) << "only what the embedded font lacks";
    }
  }
  ImGui::DestroyContext();
}

TEST(WindowFonts, BuildsOnceWhenANewNameBringsNewCharacters) {
  UiWorld world;
  HeadlessUi ui;
  testing::FedScan scan = world.add_scan("Epic Games", Loaded<ScanResult>{games({"Ōkami HD", "Ведьмак"})});
  ui.frame(world.app);
  ui.frame(world.app);
  EXPECT_EQ(ui.fonts().builds(), 0) << "Latin Extended and Cyrillic are baked from the start";

  scan.send(Loaded<ScanResult>{games({"Ōkami HD", "大神 絶景版"})});
  ui.frame(world.app);
  EXPECT_TRUE(ui.fonts().wants_build()) << "the frame met characters the atlas lacks";
  ui.frame(world.app);  // built between the frames
  EXPECT_EQ(ui.fonts().builds(), 1);
  EXPECT_FALSE(ui.fonts().wants_build());
  ui.frame(world.app);
  ui.frame(world.app);
  EXPECT_EQ(ui.fonts().builds(), 1) << "no build on the following frames";
  for (char32_t c : ui::code_points_of("大神 絶景版")) {
    EXPECT_TRUE(baked(ImGui::GetIO().Fonts->Fonts[0], c)) << std::hex << static_cast<int>(c);
  }

  scan.send(Loaded<ScanResult>{games({"大神", "景"})});
  ui.frame(world.app);
  ui.frame(world.app);
  EXPECT_EQ(ui.fonts().builds(), 1) << "no new characters, no build";
}

TEST(WindowFonts, ACharacterNoFontHasIsDrawnAsABoxAndAskedForOnce) {
  create_context();
  int searches = 0;
  ui::WindowFonts fonts([&](std::span<const char32_t>) {
    ++searches;
    return std::vector<os::FontFace>{{"/no/such/font.ttf", 0}};
  });
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const std::string thai = "\xE0\xB8\x81";  // U+0E01, not in the embedded font
  fonts.note("Game " + thai);
  fonts.build(atlas);
  ImGui::GetIO().DisplaySize = ImVec2(800, 600);
  ImGui::NewFrame();
  ImFont* font = atlas.Fonts[0];
  EXPECT_EQ(font->FallbackChar, 0x25A1) << "an empty box";
  EXPECT_FLOAT_EQ(ImGui::CalcTextSize(thai.c_str()).x, ImGui::CalcTextSize("\xE2\x96\xA1").x);
  ImGui::Render();
  fonts.note(thai);
  EXPECT_FALSE(fonts.wants_build()) << "a character found nowhere is not looked for again";
  EXPECT_EQ(searches, 1);
  ImGui::DestroyContext();
}

// Characters beyond U+FFFF (ImGui holds them whole) are never asked for,
// not even from the embedded font that has some of them, and are drawn as
// the box: the atlas's lookup tables stay within the basic plane.
TEST(WindowFonts, CharactersBeyondTheBasicPlaneAreDrawnAsABox) {
  create_context();
  int searches = 0;
  ui::WindowFonts fonts([&](std::span<const char32_t>) {
    ++searches;
    return std::vector<os::FontFace>{};
  });
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  fonts.note("\xE0\xB8\x81");  // U+0E01: something to build
  fonts.build(atlas);
  for (const char* text : {"\U0001F3AE", "\U0001D538", "\U00010300"}) {  // emoji; two that DejaVu Sans has
    fonts.note(text);
    EXPECT_FALSE(fonts.wants_build()) << text;
  }
  EXPECT_EQ(searches, 1);
  ImGui::GetIO().DisplaySize = ImVec2(800, 600);
  ImGui::NewFrame();
  for (const char* text : {"\U0001F3AE", "\U0001D538", "\U00010300"}) {
    EXPECT_FLOAT_EQ(ImGui::CalcTextSize(text).x, ImGui::CalcTextSize("\xE2\x96\xA1").x) << text;
  }
  for (ImFont* font : atlas.Fonts) EXPECT_LE(font->IndexLookup.Size, 0x10000);
  ImGui::Render();
  ImGui::DestroyContext();
}

TEST(WindowFonts, CodePointsOfTextAreInOrderEachOnce) {
  EXPECT_EQ(ui::code_points_of("Ōkami Ō"), (std::vector<char32_t>{0x14C, 'k', 'a', 'm', 'i', ' '}));
  EXPECT_EQ(ui::code_points_of("a\xFF" "b"), (std::vector<char32_t>{'a', 0xFFFD, 'b'})) << "bytes not UTF-8";
  EXPECT_EQ(ui::code_points_of("\U0001F3AE!"), (std::vector<char32_t>{0x1F3AE, '!'})) << "beyond U+FFFF";
}

}  // namespace
}  // namespace kelpo
