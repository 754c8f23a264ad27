// The AppInfo records of the PowerShell package query: which texts decode and
// the exact error texts of those that do not.
#include "platforms/xbox/app_info.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

using Ids = std::vector<std::string>;

// Inserts the kind text raw after the 9-character prefix `{"kind": `, so the kind's value starts
// at column 10. The "extra" field with nested values shows unknown fields are skipped.
std::string app_json(std::string_view kind) {
  return R"({"kind": )" + std::string(kind) +
         R"(, "display_name": "Halo", "install_location": "C:\\XboxGames\\Halo", "family_name": "Halo_8wekyb3d8bbwe", "extra": [1, {"x": null}]})";
}

TEST(AppInfoRecord, KindFormsAndErrors) {
  struct Case {
    std::string json;
    std::optional<Kind> kind;
    std::string error;
  };
  // Kind accepts a string, null, an array of strings or an empty array, and a record may also be a
  // 4-element positional array. Error columns mark where reading stopped: for ["App", 1] the value
  // spans columns 10 to 19, so the error is reported at 19, its closing bracket. For a duplicate
  // "kind", the second key ends at column 21.
  const Case cases[] = {
      {app_json(R"("Game")"), Kind{std::string("Game")}, ""},
      {app_json("null"), Kind{}, ""},
      {app_json(R"(["App", "Game"])"), Kind{Ids{"App", "Game"}}, ""},
      {app_json("[]"), Kind{Ids{}}, ""},
      {R"([null, "Halo", "C:\\XboxGames\\Halo", "Halo_8wekyb3d8bbwe"])", Kind{}, ""},
      {app_json("5"), std::nullopt,
       "data did not match any variant of untagged enum Kind at line 1 column 10"},
      {app_json(R"(["App", 1])"), std::nullopt,
       "data did not match any variant of untagged enum Kind at line 1 column 19"},
      {R"({"display_name": "Halo", "install_location": "", "family_name": ""})", std::nullopt,
       "missing field `kind` at line 1 column 67"},
      {R"({"kind": null, "kind": null, "display_name": "", "install_location": "", "family_name": ""})",
       std::nullopt, "duplicate field `kind` at line 1 column 21"},
      {R"({"kind": null, "display_name": null, "install_location": "", "family_name": ""})",
       std::nullopt, "invalid type: null, expected a string at line 1 column 35"},
      {R"({"kind": null, "Display_Name": "", "install_location": "", "family_name": ""})",
       std::nullopt, "missing field `display_name` at line 1 column 77"},
      {R"([null, "a", "b"])", std::nullopt,
       "invalid length 3, expected struct AppInfo with 4 elements at line 1 column 16"},
      {R"("Halo")", std::nullopt,
       "invalid type: string \"Halo\", expected struct AppInfo at line 1 column 6"},
  };
  for (const Case& c : cases) {
    const auto app = parse_app_info(c.json);
    if (c.kind) {
      ASSERT_TRUE(app) << c.json << ": " << app.error().message();
      EXPECT_EQ(app->kind, *c.kind) << c.json;
      // Shows that display_name was read in both the object and the array form.
      EXPECT_FALSE(app->display_name.empty()) << c.json;
    } else {
      ASSERT_FALSE(app) << c.json;
      EXPECT_EQ(app.error().message(), c.error) << c.json;
    }
  }
}

TEST(AppInfoRecord, TheQueryOutputMustBeAnArrayOfAppInfo) {
  struct Case {
    const char* name;
    std::string json;
    std::string error;  // empty: two packages
  };
  // In both error cases the column is the last character read. A lone object of n characters fails
  // at column n; in "[" + object + ", 5]", the 5 sits at column n + 4.
  const Case cases[] = {
      {"an array with CR LF lines", "[\r\n" + app_json("null") + ",\r\n" + app_json("\"App\"") + "\r\n]\r\n", ""},
      {"empty output", "", "EOF while parsing a value at line 1 column 0"},
      {"one object instead of an array", app_json("null"),
       "invalid type: map, expected a sequence at line 1 column " +
           std::to_string(app_json("null").size())},
      {"one element that does not read", "[" + app_json("null") + ", 5]",
       "invalid type: integer `5`, expected struct AppInfo at line 1 column " +
           std::to_string(app_json("null").size() + 4)},
  };
  for (const Case& c : cases) {
    const auto apps = parse_app_infos(c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(apps) << c.name << ": " << apps.error().message();
      EXPECT_EQ(apps->size(), 2u) << c.name;
    } else {
      ASSERT_FALSE(apps) << c.name;
      EXPECT_EQ(apps.error().message(), c.error) << c.name;
    }
  }
}

// An empty array gives "" just as null does, and an array gives its first element, so ["App",
// "Game"] gives "App".
TEST(AppInfoRecord, ApplicationIdOfEachKind) {
  EXPECT_EQ(application_id(Kind{}), "");
  EXPECT_EQ(application_id(Kind{std::string("App")}), "App");
  EXPECT_EQ(application_id(Kind{Ids{"App", "Game"}}), "App");
  EXPECT_EQ(application_id(Kind{Ids{}}), "");
}

}  // namespace
}  // namespace kelpo
