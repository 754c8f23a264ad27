/*
 * Exercises parse_text_vdf on Steam-style text: the tree it builds, how keys are looked up, how
 * tokens, escapes, comments and conditions are read, and the exact errors it returns. Lookups use
 * find for any child and find_value for text values only. Errors are checked through
 * error().plain(), and each message names the line where parsing stopped. Further cases cover a
 * nesting limit, input with no pairs, and keys that repeat.
 */
#include "steam/text_vdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelpo {
namespace {

// The text uses CRLF line ends, tabs, an empty value and a nested block, and starts with some
// bytes ahead of the first quote; parsing must still succeed.
TEST(TextVdf, ReadsSteamsLibraryFileStructure) {
  const std::string text =
      "\xEF\xBB\xBF\"libraryfolders\"\r\n"
      "{\r\n"
      "\t\"0\"\r\n"
      "\t{\r\n"
      "\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\r\n"
      "\t\t\"label\"\t\t\"\"\r\n"
      "\t\t\"apps\"\r\n"
      "\t\t{\r\n"
      "\t\t\t\"228980\"\t\t\"123\"\r\n"
      "\t\t}\r\n"
      "\t}\r\n"
      "}\r\n";
  auto root = parse_text_vdf(text);
  // gtest evaluates the streamed message only when the assertion fails, so error() is read only
  // when there is an error.
  ASSERT_TRUE(root.has_value()) << root.error().plain();
  ASSERT_EQ(root->children.size(), 1u);
  // The file spells the key in lower case, so this lookup succeeds only if key matching ignores
  // letter case.
  const VdfNode* folders = root->find("LibraryFolders");
  ASSERT_NE(folders, nullptr) << "keys match without regard to case";
  ASSERT_TRUE(folders->is_block);
  const VdfNode* first = folders->find("0");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->find_value("path"), nullptr);
  // Each doubled backslash in the C++ literal is two backslashes in the text, which the parser
  // reads as one escaped backslash.
  EXPECT_EQ(*first->find_value("path"), "C:\\Program Files (x86)\\Steam");
  EXPECT_EQ(*first->find_value("label"), "");
  // find_value returns null for a block, even when the key exists.
  EXPECT_EQ(first->find_value("apps"), nullptr) << "a block is not a text value";
  // find still reaches the block, and its first child holds the app's value "123".
  EXPECT_EQ(first->find("apps")->children.at(0).value, "123");
}

TEST(TextVdf, TokensEscapesCommentsAndConditions) {
  struct Case {
    const char* name;
    std::string text;
    std::string key;
    std::string value;
  };
  // Each case must parse to exactly one top-level pair whose key and value are compared after
  // escapes are resolved.
  const std::vector<Case> cases = {
      {"escapes", "\"k\" \"a\\\"b\\\\c\\nd\\te\"", "k", "a\"b\\c\nd\te"},
      {"unknown escape kept", "\"k\" \"C:\\Games\"", "k", "C:\\Games"},
      {"bare tokens", "appid 440", "appid", "440"},
      {"comment lines", "// written by Steam\n\"k\" // trailing\n \"v\"", "k", "v"},
      {"condition after value", "\"k\" \"v\" [$WIN32]", "k", "v"},
      {"no blanks between tokens", "\"k\"\"v\"", "k", "v"},
      {"multi-line value", "\"k\" \"line1\nline2\"", "k", "line1\nline2"},
      {"utf-8 kept", "\"name\" \"Ōkami HD\"", "name", "Ōkami HD"},
  };
  for (const auto& c : cases) {
    auto root = parse_text_vdf(c.text);
    ASSERT_TRUE(root.has_value()) << c.name << ": " << root.error().plain();
    ASSERT_EQ(root->children.size(), 1u) << c.name;
    EXPECT_EQ(root->children[0].key, c.key) << c.name;
    EXPECT_EQ(root->children[0].value, c.value) << c.name;
  }
}

TEST(TextVdf, SyntaxErrorsNameTheLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unclosed quote", "\"a\" {\n\"b\" \"c\n}", "Malformed VDF text at line 2: quoted text without its closing quote"},
      {"missing brace", "\"a\"\n{\n\"b\" \"c\"\n", "Malformed VDF text at line 4: end of text inside a block"},
      {"stray brace", "\"a\" \"b\"\n}", "Malformed VDF text at line 2: '}' without a matching '{'"},
      {"key without value", "\"a\" {\n\"b\"\n}", "Malformed VDF text at line 3: key \"b\" without a value"},
      {"open brace as key", "{", "Malformed VDF text at line 1: '{' where a key was expected"},
  };
  for (const auto& c : cases) {
    auto root = parse_text_vdf(c.text);
    ASSERT_FALSE(root.has_value()) << c.name;
    EXPECT_EQ(root.error().plain(), c.message) << c.name;
  }
  std::string deep;
  // 100000 levels of "k{" must fail with a "nested too deeply" error instead of recursing until
  // the stack runs out.
  for (int i = 0; i < 100000; ++i) deep += "k{";
  auto too_deep = parse_text_vdf(deep);
  ASSERT_FALSE(too_deep.has_value()) << "a hostile file must not exhaust the stack";
  EXPECT_NE(too_deep.error().plain().find("nested too deeply"), std::string::npos);
}

TEST(TextVdf, EmptyTextHasNoPairsAndDuplicateKeysKeepFileOrder) {
  // Blanks and a comment line alone are a successful parse with no children.
  auto empty = parse_text_vdf("  \n// nothing\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->children.empty());

  // "path" and "PATH" are equal when case is ignored. Both pairs are kept in file order, and
  // find_value returns the earlier one.
  auto twice = parse_text_vdf("\"r\" { \"path\" \"a\" \"PATH\" \"b\" }");
  ASSERT_TRUE(twice.has_value());
  const VdfNode& r = twice->children.at(0);
  ASSERT_EQ(r.children.size(), 2u);
  EXPECT_EQ(*r.find_value("path"), "a") << "the first of equal keys is found";
  EXPECT_EQ(r.children[1].value, "b");
}

}  // namespace
}  // namespace kelpo
