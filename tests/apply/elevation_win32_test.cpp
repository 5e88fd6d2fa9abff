// What only the real Windows API shows of the elevation road and the
// VirtualStore: how the system splits the restart's command line, where the
// VirtualStore of a folder is, the write probe, and the closing message when a
// game under Program Files has VirtualStore copies.
#include <windows.h>
#undef CopyFile
#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/wide_win32.h"
#include "apply/apply_road.h"
#include "apply/elevation.h"
#include "files/filesystem_win32.h"
#include "tests/support/fake_panel.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/temp_game.h"

namespace veltrask::apply {
namespace {

namespace fs = std::filesystem;
using game::kActiveSceneFile;
using game::kInstallDirValue;
using registry::kLocalMachine;
using files::FsError;
using files::FsResult;
using files::Win32FileSystem;
using testing::TempGame;

// The restart's arguments arrive whole: each list, written as the command
// line, comes back from CommandLineToArgvW as it was.
TEST(WindowsCommandLine, CommandLineToArgvWGivesTheArgumentsBack) {
  const std::vector<std::vector<std::string>> cases = {
      {"--apply", "2", "--game-dir", "C:\\Program Files (x86)\\EA GAMES\\Need for Speed\\",
       "--elevated"},
      {"C:\\Games\\"},
      {"D:\\a folder\\with \"quotes\" in it\\"},
      {"\\\\server\\share\\game dir\\"},
      {"", "x", ""},
      {"a\\\\\\\"b", "\\\"", "\\\\"},
      {"tab\there", "C:\\Spiele\\Größe Мир\\"},
      {"trailing\\\\\\ ", " leading"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const std::string line = WindowsCommandLine(arguments);
    SCOPED_TRACE(line);
    // The program name comes first; its own rules do not concern the rest.
    const std::wstring command = L"\"C:\\Veltrask\\veltrask.exe\" " + Wide(line);
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(command.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> back;
    for (int i = 1; i < count; ++i) back.push_back(Narrow(argv[i]));
    LocalFree(argv);
    EXPECT_EQ(back, arguments);
  }
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string result;
  if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK && path) {
    result = Narrow(path);
  }
  CoTaskMemFree(path);
  return result;
}

std::string WithoutDrive(const std::string& path) { return path.substr(2); }

TEST(Win32FileSystem, VirtualStoreFolderOnlyForVirtualizedFolders) {
  const std::string store = KnownFolder(FOLDERID_LocalAppData) + "\\VirtualStore";
  const std::string program_files = KnownFolder(FOLDERID_ProgramFiles);
  const std::string program_files_x86 = KnownFolder(FOLDERID_ProgramFilesX86);
  const std::string program_data = KnownFolder(FOLDERID_ProgramData);
  const std::string windows = KnownFolder(FOLDERID_Windows);
  ASSERT_FALSE(program_files.empty());
  const std::string game = "\\EA GAMES\\Need for Speed Most Wanted\\FRONTEND\\PLATFORMS\\";
  struct Case {
    std::string name, folder;
    std::optional<std::string> expected;
  };
  std::vector<Case> cases = {
      {"Program Files", program_files + game, store + WithoutDrive(program_files) + game},
      {"Program Files (x86)", program_files_x86 + game,
       store + WithoutDrive(program_files_x86) + game},
      {"ProgramData", program_data + game, store + WithoutDrive(program_data) + game},
      {"Windows", windows + "\\Games" + game, store + WithoutDrive(windows) + "\\Games" + game},
      {"another letter case, no trailing backslash", "c:" + WithoutDrive(program_files_x86) +
           "\\ea games\\NFS",
       store + WithoutDrive(program_files_x86) + "\\ea games\\NFS\\"},
      {"forward slashes", program_files_x86 + "/EA GAMES/NFS/",
       store + WithoutDrive(program_files_x86) + "\\EA GAMES\\NFS\\"},
      {"a name that only begins like Program Files", program_files + " Extra" + game,
       std::nullopt},
      {"a folder of its own", "C:\\Games" + game, std::nullopt},
      {"Program Files on another drive", "Q:" + WithoutDrive(program_files) + game, std::nullopt},
      {"a network path", "\\\\server\\share" + game, std::nullopt},
  };
  // 64-bit Windows: the native Program Files, which a 32-bit process does not
  // get as a known folder.
  wchar_t native[MAX_PATH];
  if (const DWORD n = GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH);
      n > 0 && n < MAX_PATH) {
    const std::string folder = Narrow(native);
    cases.push_back({"Program Files of 64-bit Windows", folder + game,
                     store + WithoutDrive(folder) + game});
  }
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.folder);
    EXPECT_EQ(fs.VirtualStoreFolder(c.folder), c.expected);
  }
}

TEST(Win32FileSystem, ProbeWriteLeavesTheFolderAsItWas) {
  TempGame game;
  game.WriteScenes();
  // Names taken by a file and by a folder: the probe passes over them.
  game.Write("PlatformCrib.BIN.veltrask-1.tmp", "not ours to touch");
  fs::create_directory(game.native_platforms() / "PlatformCrib.BIN.veltrask-2.tmp");
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(game.native_platforms())) {
      found.push_back(entry.path().filename().u8string());
    }
    return found;
  };
  const std::vector<std::string> before = names();
  Win32FileSystem fs;

  const FsResult probe = fs.ProbeWrite(game.platforms_dir() + kActiveSceneFile);
  EXPECT_TRUE(probe.ok()) << probe.reason;
  EXPECT_EQ(names(), before);
  EXPECT_EQ(game.Read("PlatformCrib.BIN.veltrask-1.tmp"), "not ours to touch");

  const FsResult missing = fs.ProbeWrite(game.platforms_dir() + "NO FOLDER\\" + kActiveSceneFile);
  EXPECT_EQ(missing.error, FsError::kNotFound) << missing.reason;
}

// A game under Program Files, and by hand the VirtualStore copies that the
// game's own unelevated writes (or an older tool's) would have made there.
TEST(VirtualStoreNote, CopiesBesideAGameUnderProgramFilesAreNamed) {
  const fs::path program_files = fs::u8path(KnownFolder(FOLDERID_ProgramFilesX86));
  ASSERT_FALSE(program_files.empty());
  TempGame game(program_files);
  game.WriteScenes();
  Win32FileSystem probe;
  const std::optional<std::string> store = probe.VirtualStoreFolder(game.platforms_dir());
  ASSERT_TRUE(store.has_value());
  // The store's folder for the game's own folder inside Program Files, which
  // is the test's to remove, also when an assertion fails.
  struct Removed {
    fs::path folder;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } made{fs::u8path(KnownFolder(FOLDERID_LocalAppData) + "\\VirtualStore" +
                    WithoutDrive(program_files.u8string())) /
         *game.native_platforms().lexically_relative(program_files).begin()};
  const fs::path native_store = fs::u8path(*store);
  fs::create_directories(native_store);
  const auto read = [&](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* name : {"PlatformCrib.BIN", "b_CAR_LOT.BIN"}) {
    std::ofstream(native_store / name, std::ios::binary) << "a VirtualStore copy";
  }

  testing::FakeRegistry registry;
  registry.Set(kLocalMachine, testing::kGameSubkey, kInstallDirValue,
               testing::FakeRegistry::String(game.install_dir()));
  testing::FakePanel panel;
  panel.selected = 1;
  testing::OnePlace place(registry, game.fs());
  testing::RunLikeTheWindow(panel, place.sources);

  EXPECT_EQ(panel.messages,
            std::vector<std::string>{
                "Operations done.\n\nWindows keeps copies of PlatformCrib.BIN, b_CAR_LOT.BIN in "
                "the VirtualStore:\n" +
                *store +
                "\nThe game may show the VirtualStore copy in place of the file in its own "
                "folder. Veltrask leaves these copies as they are."});
  EXPECT_EQ(game.Read(kActiveSceneFile), testing::SceneBytes("CAR_LOT.BIN"));
  for (const char* name : {"PlatformCrib.BIN", "b_CAR_LOT.BIN"}) {
    EXPECT_EQ(read(native_store / name), "a VirtualStore copy") << name;
  }
}

}  // namespace
}  // namespace veltrask::apply
