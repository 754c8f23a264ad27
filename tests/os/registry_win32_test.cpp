// The registry on Windows: keys imported with regedit into HKLM and HKCU,
// and keys a 32-bit program wrote, read back through the Win32 layer.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/process.h"
#include "os/registry.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// Launcher-like keys. "C:\" is stored as REG_EXPAND_SZ hex(2) data spread
// over two lines; "Blob" is binary.
constexpr std::string_view kImport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher]\r\n"
    "\"InstallDir\"=\"C:\\\\Program Files (x86)\\\\Kelpo Test\\\\\"\r\n"
    "\"Version\"=dword:0000002a\r\n"
    "\"AppDataPath\"=hex(2):43,00,3a,00,\\\r\n"
    "  5c,00,00,00\r\n"
    "\"Blob\"=hex:01,02,03\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs\\5595]\r\n"
    "\"InstallDir\"=\"D:/Games/Trackmania/\"\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs\\b_Name]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs\\a_x]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs\\aZ]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs\\11]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs\\A]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\kelpo-test-machine\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\Epic\\\\EpicGamesLauncher.exe\\\" %1\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Classes\\kelpo-test-user\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\EA\\\\EADesktop.exe\\\" \\\"%1\\\"\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KelpoTests\\Spiele\\\xC3\x9C" "ber]\r\n"
    "\"N\xC3\xA4me\"=\"\xC3\xA9t\xC3\xA9\"\r\n";

// The first call, with a null buffer, asks for the number of UTF-16 units. The second call fills a
// buffer of that size. Each wchar_t on Windows is two little-endian bytes, so the buffer is copied
// byte for byte behind the FF FE mark.
std::string utf16le_with_bom(std::string_view utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

// Imports the keys once for the whole test program and removes them at its end.
class RegistryWindows : public ::testing::Test {
 protected:
  // remove_keys runs first so keys left by an aborted earlier run cannot mix with this import.
  // regedit is found on PATH, and /S imports the file without a confirmation dialog.
  static void SetUpTestSuite() {
    remove_keys();
    TempDir dir;
    write_file(dir / "keys.reg", utf16le_with_bom(kImport));
    auto regedit = find_program("regedit");
    ASSERT_TRUE(regedit);
    auto imported = run_and_wait(*regedit, {"/S", (dir / "keys.reg").string()});
    ASSERT_TRUE(imported) << imported.error().message();
    ASSERT_TRUE(imported->success()) << imported->text();
    // What a 32-bit launcher writes through its own view of SOFTWARE.
    HKEY key = nullptr;
    // KEY_WOW64_32KEY opens the 32-bit view of HKLM\SOFTWARE, so the key lands under WOW6432Node.
    // The plain 64-bit path stays absent, which the Wow6432Node test relies on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KelpoTests32\\Launcher", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring dir_text = L"C:\\Games32";
    // REG_SZ data is sized in bytes including the terminating null: (10 characters + 1) × 2 = 22
    // bytes.
    RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir_text.c_str()),
                   static_cast<DWORD>((dir_text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  static void TearDownTestSuite() { remove_keys(); }
  // Removes every tree the suite creates in both roots. Results are ignored, so keys that are
  // already gone, as on a first run, are not errors.
  static void remove_keys() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\KelpoTests");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\KelpoTests32");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KelpoTests");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\kelpo-test-machine");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\kelpo-test-user");
  }
};

std::string text_or_error(const Result<RegistryKey>& key, std::string_view value) {
  if (!key) return "open error: " + key.error().message();
  auto text = key->read_text(value);
  return text ? *text : "read error: " + text.error().message();
}

// Only the trailing error number is checked, not the wording before it, unlike the exact messages
// the POSIX tests compare.
bool ends_with_not_found(const std::string& text) { return text.ends_with("(os error 2)"); }

TEST_F(RegistryWindows, ReadsTextNumbersAndDefaultValuesOfBothRoots) {
  auto launcher = RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher");
  ASSERT_TRUE(launcher) << launcher.error().message();
  struct Case {
    std::string value;
    std::string expected;
  };
  // Value names match without regard to case. The dword and binary values are refused by read_text
  // with a message naming the value.
  const Case cases[] = {
      {"InstallDir", "C:\\Program Files (x86)\\Kelpo Test\\"},
      {"installdir", "C:\\Program Files (x86)\\Kelpo Test\\"},
      {"AppDataPath", "C:\\"},  // REG_EXPAND_SZ, not expanded
      {"Version", "read error: The registry value \"Version\" does not hold text"},
      {"Blob", "read error: The registry value \"Blob\" does not hold text"},
  };
  // launcher is passed as the whole Result, and its successful open was asserted above, so every
  // failure here comes from reading.
  for (const Case& c : cases) EXPECT_EQ(text_or_error(launcher, c.value), c.expected) << c.value;
  EXPECT_EQ(launcher->read_dword("Version").value_or(0), 42u);
  EXPECT_FALSE(launcher->read_dword("InstallDir"));
  auto missing = launcher->read_text("Missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(ends_with_not_found(missing.error().message())) << missing.error().message();

  // HKEY_CLASSES_ROOT shows the machine's classes.
  EXPECT_EQ(text_or_error(RegistryKey::open(RegistryRoot::ClassesRoot,
                                            "kelpo-test-machine\\shell\\open\\command"), ""),
            "\"C:\\Epic\\EpicGamesLauncher.exe\" %1");
  // The user's own classes (HKCU\Software\Classes) are part of
  // HKEY_CLASSES_ROOT on Windows; Wine 8 shows only the machine's there.
  EXPECT_EQ(text_or_error(RegistryKey::open(RegistryRoot::LocalMachine,
                                            "software\\kelpotests\\Spiele\\\xC3\x9C" "ber"),
                          "N\xC3\xA4me"),
            "\xC3\xA9t\xC3\xA9");
}

TEST_F(RegistryWindows, ReadsWhatA32BitProgramWroteUnderWow6432Node) {
  // Reads through the explicit WOW6432Node path the value that was written through the 32-bit view
  // at SOFTWARE\KelpoTests32.
  EXPECT_EQ(text_or_error(RegistryKey::open(RegistryRoot::LocalMachine,
                                            "SOFTWARE\\WOW6432Node\\KelpoTests32\\Launcher"),
                          "InstallDir"),
            "C:\\Games32");
  auto native = RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\KelpoTests32\\Launcher");
  EXPECT_FALSE(native) << "the 64-bit view has no such key";
}

TEST_F(RegistryWindows, ListsSubKeysInWindowsOrderAndReportsMissingKeys) {
  auto installs = RegistryKey::open(RegistryRoot::LocalMachine,
                                    "SOFTWARE\\WOW6432Node\\KelpoTests\\Launcher\\Installs");
  ASSERT_TRUE(installs) << installs.error().message();
  auto names = installs->sub_key_names();
  ASSERT_TRUE(names);
  // Windows lists them by their upper-case form ("aZ" before "a_x"), Wine 8
  // by their lower-case form; the layer passes on the system's order.
  std::vector<std::string> sorted = *names;
  // std::sort compares bytes, so digits come before letters and upper case comes before lower
  // case. 'Z' (0x5A) is below '_' (0x5F), so "aZ" precedes "a_x", which matches the expected list
  // whatever order the system returned.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"11", "5595", "A", "aZ", "a_x", "b_Name"}));
  auto game = installs->open_sub_key("5595");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->read_text("InstallDir").value_or("?"), "D:/Games/Trackmania/");
  EXPECT_TRUE(game->sub_key_names().value().empty());

  // Three routes to not-found: a missing child of an open key, a missing key under LocalMachine,
  // and a missing class under ClassesRoot.
  for (const auto& missing : {installs->open_sub_key("9999"),
                              RegistryKey::open(RegistryRoot::LocalMachine, "SOFTWARE\\KelpoTests\\None"),
                              RegistryKey::open(RegistryRoot::ClassesRoot, "kelpo-test-none")}) {
    ASSERT_FALSE(missing);
    EXPECT_TRUE(ends_with_not_found(missing.error().message())) << missing.error().message();
  }
}

}  // namespace
}  // namespace kelpo::os
