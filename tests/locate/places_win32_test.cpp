// Where the locator looks on Windows, against the real registry (Wine's in the
// test run): the remembered folder in a key of the test's own, the two views of
// a key under HKEY_LOCAL_MACHINE, and the program's own folders.
#include "locate/places_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(places.Save({folder, ""}), "");
  EXPECT_EQ(places.Save({folder, ""}), "") << "a second time replaces it";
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
