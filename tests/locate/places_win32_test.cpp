// Where the locator looks on Windows, against the real registry (Wine's in the
// test run): the remembered folder in a key of the test's own, the two views of
// a key under HKEY_LOCAL_MACHINE, the current user's Uninstall entries, and the
// program's own folders.
#include "locate/places_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_win32.h"
#include "registry/registry.h"

namespace veltrask::locate {
namespace {

std::string TestKey() {
  return "Software\\VeltraskTest-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(GetTickCount());
}

TEST(Win32Places, RemembersTheFolderInTheCurrentUsersKey) {
  const std::string key = TestKey();
  Win32Places places(key);
  EXPECT_FALSE(places.Load().has_value()) << "no key yet";

  const std::string folder = "D:\\Spiele\\Need for Speed \xd0\x9c\xd0\xb8\xd1\x80\\";
  EXPECT_EQ(places.Save({"", folder}), "");
  EXPECT_EQ(places.Save({"", folder}), "") << "a second time replaces it";
  const auto loaded = Win32Places(key).Load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->folder, folder);
  EXPECT_EQ(loaded->prefix, "");

  // Another type than REG_SZ is not a folder.
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_SET_VALUE, &opened),
            ERROR_SUCCESS);
  const DWORD number = 30;
  RegSetValueExW(opened, L"Game Folder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  RegCloseKey(opened);
  EXPECT_FALSE(places.Load().has_value());
  RegDeleteTreeW(HKEY_CURRENT_USER, Wide(key).c_str());
}

// A key written in the 64-bit view is seen through kOther only (on 64-bit
// Windows and in a 64-bit Wine prefix; a 32-bit system has one view).
TEST(Win32Places, ReadsTheOtherView) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (!wow64) GTEST_SKIP() << "one registry view only";
  const std::string sub = "SOFTWARE\\" + TestKey().substr(9);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(sub).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  Win32Places places;
  registry::KeyHandle handle = 0;
  registry::RegistryAccess* view32 = places.Open("", RegistryViews::View::k32);
  EXPECT_EQ(view32->OpenKey(registry::kLocalMachine, sub, &handle), registry::kNotFound);
  registry::RegistryAccess* other = places.Open("", RegistryViews::View::kOther);
  ASSERT_EQ(other->OpenKey(registry::kLocalMachine, sub, &handle), registry::kSuccess);
  other->CloseKey(handle);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, Wide(sub).c_str(), KEY_WOW64_64KEY, 0);
}

// Entries in HKEY_CURRENT_USER, as a per-user install writes them (each once,
// though both views are read), below folders of the test's own: other
// programs' entries are there too. The folders do not exist, so that no other
// test's run finds a game in them.
TEST(Win32Places, ReadsTheCurrentUsersUninstallEntriesEachOnce) {
  const std::string name = TestKey().substr(9);
  const std::string root = "C:\\" + name + "\\";
  SetEnvironmentVariableW(L"VELTRASK_TEST_ROOT", Wide(root).c_str());
  struct Value {
    const wchar_t* name;
    DWORD type;
    std::string data;
  };
  struct Case {
    std::vector<Value> values;
    std::string folder;  // of the record; empty for none
  };
  const std::vector<Case> cases = {
      {{{L"DisplayName", REG_SZ, "Need for Speed Most Wanted"},
        {L"InstallLocation", REG_SZ, root + "a"}}, root + "a\\"},
      {{{L"DisplayName", REG_SZ, "NEED FOR SPEED: MOST WANTED"},
        {L"InstallLocation", REG_SZ, root + "b\\"}}, root + "b\\"},
      {{{L"DisplayName", REG_SZ, "Need for Speed\xe2\x84\xa2 Most Wanted"},
        {L"InstallLocation", REG_EXPAND_SZ, "%VELTRASK_TEST_ROOT%c"}}, root + "c\\"},
      // No InstallLocation: the folder of the DisplayIcon, quoted or not.
      {{{L"DisplayName", REG_SZ, "Need for Speed Most Wanted"},
        {L"InstallLocation", REG_SZ, ""},
        {L"DisplayIcon", REG_SZ, "\"" + root + "d\\speed.exe\",0"}}, root + "d\\"},
      {{{L"DisplayName", REG_SZ, "Need for Speed Most Wanted"},
        {L"DisplayIcon", REG_SZ, root + "e\\speed.exe,0"}}, root + "e\\"},
      {{{L"DisplayName", REG_SZ, "Need for Speed Carbon"},
        {L"InstallLocation", REG_SZ, root + "f"}}, ""},
      {{{L"DisplayName", REG_SZ, "Need for Speed Most Wanted"}}, ""},
      {{{L"InstallLocation", REG_SZ, root + "g"}}, ""},
  };
  const std::wstring uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  std::vector<std::pair<std::string, std::string>> expected;  // folder, note
  for (size_t i = 0; i < cases.size(); ++i) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              (uninstall + Wide(name + "-" + std::to_string(i))).c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const Value& v : cases[i].values) {
      const std::wstring data = Wide(v.data);
      RegSetValueExW(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    if (!cases[i].folder.empty()) {
      expected.push_back({cases[i].folder, "\"" + cases[i].values[0].data + "\""});
    }
  }

  std::vector<std::pair<std::string, std::string>> read;
  for (const FolderCandidate& record : Win32Places().Records()) {
    if (record.place.folder.compare(0, root.size(), root) != 0) continue;
    EXPECT_EQ(record.launcher, "Installed programs");
    EXPECT_EQ(record.place.prefix, "");
    EXPECT_EQ(record.used, 0) << "no speed.exe";
    read.push_back({record.place.folder, record.note});
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, expected);
  for (size_t i = 0; i < cases.size(); ++i) {
    RegDeleteKeyW(HKEY_CURRENT_USER, (uninstall + Wide(name + "-" + std::to_string(i))).c_str());
  }
}

TEST(Win32Places, ProgramFoldersAreTheExesFolderAndTheOneAbove) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  std::string exe = Narrow(path);
  const std::string folder = exe.substr(0, exe.find_last_of('\\') + 1);
  const std::string above = folder.substr(0, folder.find_last_of('\\', folder.size() - 2) + 1);
  EXPECT_EQ(ProgramFolders(), (std::vector<std::string>{folder, above}));
}

}  // namespace
}  // namespace veltrask::locate
