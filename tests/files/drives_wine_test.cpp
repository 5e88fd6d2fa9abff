// Where paths lead on the disk: a small Wine prefix of its own, and a game
// folder outside any prefix, on the real disk.
#include "files/drives_wine.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace veltrask::files {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "x";
  ASSERT_TRUE(out.good()) << path;
}

// <root>/prefix with c: -> ../drive_c and d: -> ../drive_d as Wine makes them,
// and <root>/home/p/Games/nfs, a game folder that no prefix holds.
class WineDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltrask-drives-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    prefix_ = root_ / "prefix";
    drive_c_ = prefix_ / "drive_c";
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directories(drive_c_ / "Games" / "NFS" / "FrontEnd" / "Platforms");
    fs::create_directories(prefix_ / "drive_d" / "Stuff");
    fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    fs::create_directory_symlink("../drive_d", prefix_ / "dosdevices" / "d:");
    game_ = root_ / "home" / "p" / "Games" / "nfs";
    fs::create_directories(game_ / "FrontEnd" / "Platforms");
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path root_, prefix_, drive_c_, game_;
};

TEST_F(WineDrivesTest, MapsWindowsPathsOntoTheDrives) {
  const fs::path platforms = drive_c_ / "Games" / "NFS" / "FrontEnd" / "Platforms";
  fs::create_directories(drive_c_ / "Games" / fs::u8path("Мир"));
  Touch(drive_c_ / "Games" / fs::u8path("Мир") / fs::u8path("Файл.bin"));
  Touch(platforms / "PlatformCrib.BIN");
  Touch(drive_c_ / "file.txt");
  fs::create_directory(drive_c_ / "Data");
  fs::create_directory(drive_c_ / "data");
  fs::create_directory_symlink("../drive_d/Stuff", drive_c_ / "link");

  const std::string crib = "dosdevices/c:/Games/NFS/FrontEnd/Platforms/PlatformCrib.BIN";
  struct Case {
    const char* name;
    std::string win;
    std::optional<std::string> expected;  // relative to the prefix
  };
  const Case cases[] = {
      {"exact names", "C:\\Games\\NFS\\FrontEnd\\Platforms\\PlatformCrib.BIN", crib},
      {"case differs at every level", "c:\\GAMES\\nfs\\frontEND\\PLATFORMS\\platformcrib.bin",
       crib},
      {"non-ASCII letters fold", "C:\\games\\МИР\\ФАЙЛ.BIN", "dosdevices/c:/Games/Мир/Файл.bin"},
      {"the exact name wins over a case match", "C:\\data", "dosdevices/c:/data"},
      {"the exact name wins, other spelling", "C:\\Data", "dosdevices/c:/Data"},
      {"a missing file keeps its name", "C:\\games\\nfs\\frontend\\platforms\\b_CAR_LOT.BIN",
       "dosdevices/c:/Games/NFS/FrontEnd/Platforms/b_CAR_LOT.BIN"},
      {"names after a missing folder are kept", "C:\\GAMES\\New\\FRONTEND\\x",
       "dosdevices/c:/Games/New/FRONTEND/x"},
      {"nothing is looked up inside a file", "C:\\FILE.TXT\\Sub", "dosdevices/c:/file.txt/Sub"},
      {"'/' and repeated separators", "C:/games//nfs\\/FrontEnd/",
       "dosdevices/c:/Games/NFS/FrontEnd/"},
      {"'.' and '..'", "C:\\Games\\.\\NFS\\..\\..\\games\\nfs", "dosdevices/c:/Games/NFS"},
      {"'..' never leaves the drive", "C:\\..\\..\\Games", "dosdevices/c:/Games"},
      {"'..' is lexical, not the link's parent", "C:\\link\\..\\Games", "dosdevices/c:/Games"},
      {"a path through a link", "C:\\LINK\\", "dosdevices/c:/link/"},
      {"drive root", "C:\\", "dosdevices/c:/"},
      {"drive root reached by '..'", "C:\\Games\\..", "dosdevices/c:"},
      {"another drive, lower-case letter", "d:\\STUFF", "dosdevices/d:/Stuff"},
      {"a drive without a link", "Q:\\Games\\x", "dosdevices/q:/Games/x"},
      {"relative", "Games\\NFS", std::nullopt},
      {"rooted without a drive", "\\Games", std::nullopt},
      {"UNC", "\\\\server\\share\\x", std::nullopt},
      {"UNC with '/'", "//server/share", std::nullopt},
      {"UNC, mixed separators", "/\\server\\share", std::nullopt},
      {"relative to a drive's current folder", "C:Games", std::nullopt},
      {"a drive alone", "C:", std::nullopt},
      {"empty", "", std::nullopt},
      {"not a letter", "1:\\x", std::nullopt},
      {"a zero byte", std::string("C:\\a\0b", 6), std::nullopt},
  };
  // The prefix as a user may give it, with a trailing slash.
  const std::string prefix = prefix_.string() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> expected =
        c.expected ? std::optional<std::string>(prefix + *c.expected) : std::nullopt;
    EXPECT_EQ(LinuxPathOf(prefix, c.win), expected);
  }
}

// A game folder chosen on the disk: the path is used as it is, each component
// looked up as on the drives, with or without a prefix.
TEST_F(WineDrivesTest, FindsLinuxPathsWithoutRegardToCase) {
  const fs::path platforms = game_ / "FrontEnd" / "Platforms";
  Touch(platforms / "PlatformCrib.BIN");
  fs::create_directory(game_ / "Data");
  fs::create_directory(game_ / "data");
  fs::create_directory_symlink(drive_c_ / "Games", game_ / "link");
  const std::string game = game_.string();

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"exact names", game + "/FrontEnd/Platforms/PlatformCrib.BIN",
       game + "/FrontEnd/Platforms/PlatformCrib.BIN"},
      {"Windows separators and other case", game + "/FRONTEND\\PLATFORMS\\platformcrib.bin",
       game + "/FrontEnd/Platforms/PlatformCrib.BIN"},
      {"the folder of the game in other case", game_.parent_path().string() + "/NFS\\",
       game + "/"},
      {"the exact name wins over a case match", game + "/data", game + "/data"},
      {"a missing file keeps its name", game + "/frontend/platforms/b_CAR_LOT.BIN",
       game + "/FrontEnd/Platforms/b_CAR_LOT.BIN"},
      {"repeated separators", game + "//FrontEnd\\\\Platforms", game + "/FrontEnd/Platforms"},
      {"'..' is the system's, after the link", game + "/LINK/../nfs",
       game + "/link/../nfs"},
      {"the root", "/", "/"},
  };
  for (const std::string& prefix : {std::string(), prefix_.string()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (prefix.empty() ? ", no prefix" : ", with a prefix"));
      EXPECT_EQ(LinuxPathOf(prefix, c.path), c.expected);
    }
  }
  // Without a prefix, drive paths lead nowhere.
  EXPECT_EQ(LinuxPathOf("", "C:\\Games"), std::nullopt);
}

// A folder that cannot be searched (here a link that leads to itself, which
// fails for root too): the name keeps its spelling, and the path says that a
// case match may have been missed.
TEST_F(WineDrivesTest, TellsAFolderThatCouldNotBeSearched) {
  fs::create_symlink("loop", game_ / "loop");
  Touch(game_ / "File.BIN");

  const std::optional<DiskPath> failed = FindOnDisk("", (game_ / "loop" / "FILE.bin").string());
  const std::optional<DiskPath> exact = FindOnDisk("", (game_ / "File.BIN").string());
  const std::optional<DiskPath> missing = FindOnDisk("", (game_ / "NONE.BIN").string());

  ASSERT_TRUE(failed && exact && missing);
  EXPECT_EQ(failed->lookup_error, ELOOP);
  EXPECT_EQ(failed->Path(), (game_ / "loop" / "FILE.bin").string());
  EXPECT_EQ(exact->lookup_error, 0);
  EXPECT_EQ(missing->lookup_error, 0) << "a name that is not there is not a failed search";
  EXPECT_EQ(missing->Folder(), game_.string());
}

// One run's mappings: the folders on the way are taken from them, the name
// itself is looked at each time, and a folder that was renamed meanwhile is
// found under its new name.
TEST_F(WineDrivesTest, FoldersFoundOnceAreFollowedUntilTheyGo) {
  const fs::path platforms = drive_c_ / "Games" / "NFS" / "FrontEnd" / "Platforms";
  Touch(platforms / "PlatformCrib.BIN");
  const std::string prefix = prefix_.string();
  FolderMappings folders;
  const auto path_of = [&](const std::string& windows) {
    const std::optional<DiskPath> found = FindOnDisk(prefix, windows, &folders);
    return found ? found->Path() : std::string("(none)");
  };
  const std::string dosdevices_c = (prefix_ / "dosdevices" / "c:").string();

  EXPECT_EQ(path_of("C:\\games\\nfs\\FRONTEND\\PLATFORMS\\platformcrib.bin"),
            dosdevices_c + "/Games/NFS/FrontEnd/Platforms/PlatformCrib.BIN");
  EXPECT_EQ(folders.found.size(), 4u) << "Games, NFS, FrontEnd, Platforms";
  // A name that is not there, in a folder that is: not there, the folders kept.
  EXPECT_EQ(path_of("C:\\games\\nfs\\FRONTEND\\PLATFORMS\\b_PlatformCrib.BIN"),
            dosdevices_c + "/Games/NFS/FrontEnd/Platforms/b_PlatformCrib.BIN");
  EXPECT_EQ(folders.found.size(), 4u);
  // A file that appears is found, also in another letter case.
  Touch(platforms / "B_PlatformCrib.bin");
  EXPECT_EQ(path_of("C:\\games\\nfs\\FRONTEND\\PLATFORMS\\b_platformcrib.BIN"),
            dosdevices_c + "/Games/NFS/FrontEnd/Platforms/B_PlatformCrib.bin");
  // The folder renamed to another case: the name below it is found there.
  fs::rename(drive_c_ / "Games" / "NFS" / "FrontEnd", drive_c_ / "Games" / "NFS" / "FRONTEND");
  EXPECT_EQ(path_of("C:\\games\\nfs\\FRONTEND\\PLATFORMS\\platformcrib.bin"),
            dosdevices_c + "/Games/NFS/FRONTEND/Platforms/PlatformCrib.BIN");
  // And once it is gone, nothing is found there.
  fs::remove_all(drive_c_ / "Games" / "NFS" / "FRONTEND");
  const std::optional<DiskPath> gone =
      FindOnDisk(prefix, "C:\\games\\nfs\\FRONTEND\\PLATFORMS\\platformcrib.bin", &folders);
  ASSERT_TRUE(gone.has_value());
  struct stat st;
  EXPECT_NE(lstat(gone->Path().c_str(), &st), 0);
}

}  // namespace
}  // namespace veltrask::files
