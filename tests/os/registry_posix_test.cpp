/*
 * Tests the POSIX registry layer, which answers RegistryKey lookups from a regedit export file
 * named by the KELPO_WINDOWS_REGISTRY environment variable. One shared export text is written to a
 * temporary file in three encodings, the variable is pointed at it, and each lookup is checked as
 * a single string that is either the value's text or an "open error" or "read error" message.
 * Further tests show that a missing or unreadable export behaves like a missing key, that the file
 * is read again on each open, and how parse_registry_export applies removals, comments and short
 * root names on its own.
 */
#include "os/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "os/registry_export.h"
#include "test_support.h"

namespace kelpo::os {
namespace {

using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// UTF-16LE with a byte-order mark, as regedit writes its exports.
std::string utf16le_with_bom(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  // Decodes one UTF-8 sequence per pass and emits its code point as one little-endian 16-bit unit.
  // Only 1-, 2- and 3-byte sequences are handled, so the input must be well-formed UTF-8 with no
  // 4-byte sequences.
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    size_t length;
    if (b < 0x80) {
      c = b;
      length = 1;
    } else if (b < 0xE0) {
      // A lead byte below 0xE0 gives the top five bits. For example, 0xC2 0xB0 gives (0x02 << 6) |
      // 0x30 = 0xB0.
      c = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      length = 2;
    } else {
      // A three-byte lead gives bits 12 to 15. For example, 0xE2 0x82 0xAC gives (0x2 << 12) |
      // (0x02 << 6) | 0x2C = 0x20AC.
      c = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      length = 3;
    }
    // Low byte first, then high byte. Every code point produced above fits in 16 bits, so two
    // bytes hold it whole.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
    i += length;
  }
  return out;
}

// Launcher keys as a Windows machine has them. "C:\ProgramData" is stored
// as REG_EXPAND_SZ hex(2) data spread over two lines.
constexpr std::string_view kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher]\r\n"
    "\"InstallDir\"=\"C:\\\\Program Files (x86)\\\\Ubisoft\\\\Ubisoft Game Launcher\\\\\"\r\n"
    "\"Version\"=dword:0000002a\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\5595]\r\n"
    "\"InstallDir\"=\"D:/Games/Trackmania/\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\b_Name]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\a_x]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\aZ]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\11]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\A]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher]\r\n"
    "\"AppDataPath\"=hex(2):43,00,3a,00,5c,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,\\\r\n"
    "  44,00,61,00,74,00,61,00,00,00\r\n"
    "\"Blob\"=hex:01,02,03\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\Epic\\\\EpicGamesLauncher.exe\\\" %1\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\eadm\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\EA\\\\EADesktop.exe\\\" \\\"%1\\\"\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Spiele\\\xC3\x9C" "ber]\r\n"
    "\"N\xC3\xA4me\"=\"\xC3\xA9t\xC3\xA9\"\r\n";

// The one message every not-found case expects, whether the key or the value is missing. It also
// covers a key that exists only as a parent of other keys.
const std::string kNotFoundText = "No such file or directory (os error 2)";

// Folds opening and reading into one comparable string. A failed open is prefixed "open error: ",
// a failed read is prefixed "read error: ", and success yields the text itself, so one expected
// field per case covers all three outcomes.
std::string text_or_error(const Result<RegistryKey>& key, std::string_view value) {
  if (!key) return "open error: " + key.error().message();
  auto text = key->read_text(value);
  return text ? *text : "read error: " + text.error().message();
}

TEST(Registry, ReadsAnExportFileInEitherEncoding) {
  struct Encoding {
    std::string name;
    std::string bytes;
  };
  // The same export in three byte forms. The last has no byte-order mark at all, so the header
  // line alone must identify the file as an export.
  const Encoding encodings[] = {
      {"UTF-16LE with BOM", utf16le_with_bom(kExport)},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + std::string(kExport)},
      {"UTF-8", std::string(kExport)},
  };
  struct Case {
    RegistryRoot root;
    std::string_view key;
    std::string_view value;
    std::string expected;
  };
  // The cases cover case-blind key and value names, hex(2) data joined across a line ending in a
  // backslash, and the "@" default value read with an empty name. They also cover ClassesRoot
  // reaching the machine's SOFTWARE\Classes, an empty name on a key that has no "@" line, and
  // dword or hex values that read_text refuses.
  const Case cases[] = {
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher", "InstallDir",
       "C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\"},
      // Names compare without regard to case, as on Windows.
      {RegistryRoot::LocalMachine, "software\\wow6432node\\UBISOFT\\launcher", "installdir",
       "C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\"},
      {RegistryRoot::LocalMachine, "SOFTWARE\\spiele\\\xC3\xBC" "BER", "N\xC3\x84ME",
       "\xC3\xA9t\xC3\xA9"},
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher",
       "AppDataPath", "C:\\ProgramData"},
      {RegistryRoot::LocalMachine,
       "SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command", "",
       "\"C:\\Epic\\EpicGamesLauncher.exe\" %1"},
      {RegistryRoot::ClassesRoot, "eadm\\shell\\open\\command", "",
       "\"C:\\EA\\EADesktop.exe\" \"%1\""},
      // HKEY_CLASSES_ROOT shows the machine's SOFTWARE\Classes too.
      {RegistryRoot::ClassesRoot, "com.epicgames.launcher\\shell\\open\\command", "",
       "\"C:\\Epic\\EpicGamesLauncher.exe\" %1"},
      // A key that only has sub-keys exists.
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node", "x", "read error: " + kNotFoundText},
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher", "Missing",
       "read error: " + kNotFoundText},
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher", "",
       "read error: " + kNotFoundText},
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher", "Version",
       "read error: The registry value \"Version\" does not hold text"},
      {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher", "Blob",
       "read error: The registry value \"Blob\" does not hold text"},
      {RegistryRoot::LocalMachine, "SOFTWARE\\Nobody", "x", "open error: " + kNotFoundText},
      {RegistryRoot::ClassesRoot, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher", "InstallDir",
       "open error: " + kNotFoundText},
  };
  // Each encoding gets a fresh TempDir and ScopedEnv, so the file and the variable belong to that
  // pass only. The streamed message names the encoding, key and value of any failure.
  for (const auto& encoding : encodings) {
    TempDir dir;
    write_file(dir / "machine.reg", encoding.bytes);
    ScopedEnv registry("KELPO_WINDOWS_REGISTRY", (dir / "machine.reg").string());
    for (const auto& c : cases) {
      EXPECT_EQ(text_or_error(RegistryKey::open(c.root, c.key), c.value), c.expected)
          << encoding.name << ": " << c.key << " / " << c.value;
    }
  }
}

TEST(Registry, ListsSubKeysInWindowsOrderAndOpensThem) {
  TempDir dir;
  write_file(dir / "machine.reg", utf16le_with_bom(kExport));
  ScopedEnv registry("KELPO_WINDOWS_REGISTRY", (dir / "machine.reg").string());

  auto installs =
      RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs");
  ASSERT_TRUE(installs) << installs.error().message();
  auto names = installs->sub_key_names();
  ASSERT_TRUE(names);
  // Windows sorts by the upper-case form: "AZ" < "A_X" because 'Z' < '_'.
  EXPECT_EQ(*names, (std::vector<std::string>{"11", "5595", "A", "aZ", "a_x", "b_Name"}));

  // open_sub_key resolves the name below installs. A missing child such as "9999" gives the same
  // not-found message as a missing top-level key.
  auto game = installs->open_sub_key("5595");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->read_text("InstallDir").value_or("?"), "D:/Games/Trackmania/");
  EXPECT_EQ(installs->open_sub_key("9999").error().message(), kNotFoundText);
  // A key that has values but no children yields an empty list, not an error.
  EXPECT_TRUE(game->sub_key_names().value().empty());

  auto launcher =
      RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher");
  ASSERT_TRUE(launcher);
  // The dword line holds hex digits, so 0x2a reads back as 42. read_dword on a text value fails
  // instead of converting it.
  EXPECT_EQ(launcher->read_dword("Version").value_or(0), 42u);
  EXPECT_FALSE(launcher->read_dword("InstallDir"));
}

TEST(Registry, IsEmptyWithoutAReadableExportFile) {
  TempDir dir;
  // The body is a well-formed key and value, but the first line is not a regedit header, so the
  // file counts as no export at all.
  write_file(dir / "not-an-export.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"b\"\n");
  struct Case {
    std::string name;
    std::optional<std::string> variable;
  };
  const Case cases[] = {
      {"variable unset", std::nullopt},
      {"variable empty", ""},
      {"missing file", (dir / "missing.reg").string()},
      {"a folder", dir.path().string()},
      {"no header line", (dir / "not-an-export.reg").string()},
  };
  // Every case must fail like a missing key, with the same not-found message. A bad or absent
  // export therefore never reports a different kind of error than an empty registry.
  for (const auto& c : cases) {
    ScopedEnv registry("KELPO_WINDOWS_REGISTRY", c.variable);
    auto key = RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE");
    ASSERT_FALSE(key) << c.name;
    EXPECT_EQ(key.error().message(), kNotFoundText) << c.name;
  }
}

// The first open fails because the file does not exist yet. The second succeeds once it is
// written, so nothing from the failed attempt is kept between opens. This file also uses bare "\n"
// line endings and no byte-order mark.
TEST(Registry, ReadsTheFileAgainForEveryOpen) {
  TempDir dir;
  ScopedEnv registry("KELPO_WINDOWS_REGISTRY", (dir / "machine.reg").string());
  EXPECT_FALSE(RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\X"));
  write_file(dir / "machine.reg",
             "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n@=\"now\"\n");
  EXPECT_EQ(text_or_error(RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\X"), ""), "now");
}

TEST(RegistryExport, AppliesRemovalsAndShortRootNames) {
  // The lines are applied in order. The "REGEDIT4" header is accepted, "HKLM" stands for
  // HKEY_LOCAL_MACHINE, "=-" deletes the earlier "b", and the comment line is skipped. The
  // unterminated "broken" string is dropped. "[-...Gone]" removes Gone together with the Child
  // made before it, and the value after that header does not bring Gone back.
  const std::string file =
      "REGEDIT4\n"
      "[HKLM\\SOFTWARE\\Gone\\Child]\n"
      "\"a\"=\"1\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n"
      "\"a\"=\"1\"\n"
      "\"b\"=\"2\"\n"
      "; a comment line\n"
      "\"Path\"=\"C:\\Games\\x\"\n"
      "\"broken\"=\"no closing quote\n"
      "\"b\"=-\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\n"
      "\"ignored\"=\"x\"\n";
  auto parsed = parse_registry_export(file);
  ASSERT_TRUE(parsed);
  // SOFTWARE never had its own header but exists as the parent of the keys below it. find takes a
  // path under the long root name even where the file used "HKLM".
  const RegistryExportKey* software = parsed->top.find("HKEY_LOCAL_MACHINE\\SOFTWARE");
  ASSERT_NE(software, nullptr);
  EXPECT_EQ(software->sub_key_names(), std::vector<std::string>{"Kept"});
  // Key and value names are found without regard to case: "kept", "A" and "path" all match entries
  // written with other cases.
  const RegistryExportKey* kept = software->find("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->value("A"), nullptr);
  EXPECT_EQ(kept->value("b"), nullptr);
  EXPECT_EQ(kept->value("broken"), nullptr);
  // A backslash before anything but a backslash or a quote stands for itself.
  ASSERT_NE(kept->value("path"), nullptr);
  EXPECT_EQ(kept->value("path")->text, "C:\\Games\\x");
}

}  // namespace
}  // namespace kelpo::os
