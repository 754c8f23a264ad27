// The fast reader of plain manifests against the strict record reader: on
// every text it takes, it gives the strict reader's item, and it leaves to
// the strict reader every text that reader refuses or reads in a way of its
// own (null, the array form, a field given twice), so a manifest's outcome
// and error text are the strict reader's.
#include "platforms/egs/manifest_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kelpo {
namespace {

// A manifest with every required member; `extra` goes after them.
std::string manifest(std::string_view extra = "") {
  return std::string(R"({"FormatVersion": 0, "DisplayName": "Sp\u00fcl \"Q\"", "AppName": "SampleQuest",
  "CatalogNamespace": "demo", "CatalogItemId": "0001", "InstallLocation": "C:\\Games\\Sample Quest",
  "LaunchExecutable": "Bin/SampleQuest.exe", "ManifestLocation": "C:\\ProgramData", "bIsManaged": false)") +
         std::string(extra) + "}";
}

TEST(PlainManifest, TakesThePlainFormAsTheStrictReaderDoes) {
  const std::string taken[] = {
      manifest(),
      // Members it does not use, of every kind and nested, are skipped.
      manifest(R"(, "InstallTags": [], "Deep": {"a": [1, -2.5e3, true, null, "x", {"b": {}}]}, "N": 12345678901234)"),
      manifest(R"(, "ExpectingDLCInstalled": {"deluxe": true, "soundtrack": false})"),
      // Of a downloadable content named twice, the first stays.
      manifest(R"(, "ExpectingDLCInstalled": {"deluxe": true, "deluxe": false})"),
      manifest(R"(, "ExpectingDLCInstalled": {})"),
      manifest(R"(, "safe_launch": true, "launcher_path": "C:/Epic/Launcher.exe", "compat_folder": "/pfx")"),
      // Keys and texts with escapes; a key of another case is another member.
      manifest(R"(, "D\u0069splayName2": "\ud83c\udfae \/ \t", "displayname": 5)"),
      " \r\n\t" + manifest() + " \n",
  };
  for (const std::string& json : taken) {
    const std::optional<ManifestItem> plain = read_plain_manifest(json);
    const Result<ManifestItem> strict = parse_manifest_item_strictly(json);
    ASSERT_TRUE(strict) << json << "\n" << strict.error().plain();
    ASSERT_TRUE(plain) << json;
    EXPECT_EQ(*plain, *strict) << json;
    EXPECT_EQ(*parse_manifest_item(json), *strict) << json;
  }
}

TEST(PlainManifest, LeavesEveryOtherTextToTheStrictReader) {
  struct Case {
    std::string json;
    bool strict_takes;  // whether the strict reader gives an item
  };
  const std::string whole = manifest();
  const Case cases[] = {
      // The strict reader takes these in ways of its own.
      {manifest(R"(, "launcher_path": null, "ExpectingDLCInstalled": null)"), true},
      {R"(["Bin/x.exe", "C:\\M", "Name", "C:\\G", "App", "ns", "id", false, null, false, null, null])", true},
      {manifest(std::string(R"(, "Deep": )") + std::string(100, '[') + std::string(100, ']')), true},
      {"\xEF\xBB\xBF" + whole, true},
      // Faults the strict reader words.
      {manifest(R"(, "DisplayName": "Again")"), false},
      {manifest(R"(, "display_name": "Same field, other key")"), false},
      {R"({"DisplayName": "No other member"})", false},
      {manifest(R"(, "bIsManaged": 0)"), false},
      {manifest(R"(, "safe_launch": null)"), false},
      {manifest(R"(, "ExpectingDLCInstalled": {"deluxe": 1})"), false},
      {manifest(R"(, "ExpectingDLCInstalled": [])"), false},
      {manifest(R"(, "Unused": tru)"), false},
      {manifest(R"(, "Unused": [1, 2,])"), false},
      {manifest(R"(, "Unused": 01)"), false},
      {manifest(R"(, "Unused": "\ud800")"), false},
      {manifest(R"(, "Unused": "\udc00")"), false},
      {manifest(", \"Unused\": \"raw \x01 control\""), false},
      {manifest(", \"Unused\": \"\xff not UTF-8\""), false},
      {manifest(std::string(R"(, "Deep": )") + std::string(200, '[') + std::string(200, ']')), false},
      {whole + " x", false},
      {whole + "}", false},
      {whole + whole, false},
      {whole.substr(0, whole.size() - 1), false},
      {"", false},
      {"5", false},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_plain_manifest(c.json)) << c.json;
    const Result<ManifestItem> strict = parse_manifest_item_strictly(c.json);
    const Result<ManifestItem> parsed = parse_manifest_item(c.json);
    EXPECT_EQ(strict.has_value(), c.strict_takes) << c.json;
    ASSERT_EQ(parsed.has_value(), strict.has_value()) << c.json;
    if (strict) {
      EXPECT_EQ(*parsed, *strict) << c.json;
    } else {
      EXPECT_EQ(parsed.error().plain(), strict.error().plain()) << c.json;
      EXPECT_FALSE(strict.error().plain().empty()) << c.json;
    }
  }
}

}  // namespace
}  // namespace kelpo
