// The Windows file system's failures that only the real system shows.
#include "files/filesystem_win32.h"

#include <windows.h>
#undef CopyFile

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_win32.h"
#include "apply/apply_road.h"
#include "tests/support/temp_game.h"

namespace veltrask::files {
namespace {

using testing::TempGame;

std::wstring NativePath(const TempGame& game, const std::string& name) {
  return Wide(game.platforms_dir() + name);
}

// A destination that another handle holds open is waited for: let go while
// the copy asks again, it is replaced then; held past the patience, the copy
// fails as in use (not as a refused write) and leaves the destination and the
// folder as they were.
TEST(Win32FileSystem, ADestinationHeldOpenIsWaitedFor) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct Case {
    const char* name;
    DWORD access, sharing;  // the holder's handle
    int let_go_ms;          // after the copy is ready to be placed; -1: held to the end
  };
  const Case cases[] = {
      {"read as the game reads it, let go", GENERIC_READ, FILE_SHARE_READ, 300},
      // Another run's look at what stands at the name, as it was taken before
      // the lock: Wine refuses a replace for any handle.
      {"looked at without access, let go", 0, kShareAll, 300},
      {"read, sharing nothing, held to the end", GENERIC_READ, 0, -1},
      {"read as the game reads it, held to the end", GENERIC_READ, FILE_SHARE_READ, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.Write("a", "new");
    game.Write("b", "old");
    HANDLE held = CreateFileW(NativePath(game, "b").c_str(), c.access, c.sharing, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    Win32FileSystem fs;
    fs.SetHeldFilePatience(std::chrono::milliseconds(c.let_go_ms < 0 ? 300 : 5000));
    std::thread holder;
    fs.SetBeforeMove([&] {
      if (c.let_go_ms >= 0) {
        holder = std::thread([&] {
          Sleep(static_cast<DWORD>(c.let_go_ms));
          CloseHandle(held);
        });
      }
    });
    const auto began = std::chrono::steady_clock::now();
    const FsResult result = fs.CopyFile(game.platforms_dir() + "a", game.platforms_dir() + "b");
    const auto took = std::chrono::steady_clock::now() - began;
    if (holder.joinable()) {
      holder.join();
    } else {
      CloseHandle(held);
    }

    if (c.let_go_ms >= 0) {
      EXPECT_TRUE(result.ok()) << result.reason;
      EXPECT_EQ(game.Read("b"), "new");
      EXPECT_GE(took, std::chrono::milliseconds(c.let_go_ms));
    } else {
      EXPECT_EQ(result.error, FsError::kInUse) << result.reason;
      EXPECT_FALSE(result.refused());
      EXPECT_FALSE(result.reason.empty());
      EXPECT_EQ(game.Read("b"), "old");
      EXPECT_GE(took, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(game.Snapshot().size(), 2u) << "a temporary file was left behind";
  }
}

// Without opening anything, what stands at a name is told as FileExists tells
// it, but for a link, which may lead to a file.
TEST(Win32FileSystem, FileExistsUnopenedTellsWhatTheAttributesTell) {
  TempGame game;
  game.Write("file", "bytes");
  ASSERT_TRUE(CreateDirectoryW(NativePath(game, "folder").c_str(), nullptr));
  struct Case {
    std::string name;
    Presence presence;
  };
  const Case cases[] = {
      {"file", Presence::kPresent},
      {"folder", Presence::kNotAFile},
      {"none", Presence::kAbsent},
      {"none\\file", Presence::kAbsent},  // a folder on the way missing
      {"file\\file", Presence::kAbsent},  // a file where a folder would be
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileTest unopened = fs.FileExistsUnopened(game.platforms_dir() + c.name);
    const FileTest opened = fs.FileExists(game.platforms_dir() + c.name);
    EXPECT_EQ(unopened.presence, c.presence);
    EXPECT_EQ(opened.presence, c.presence);
    EXPECT_EQ(unopened.kind, opened.kind);
  }
}

// Drive T: is a 2 MiB disk that the test run mounts for this (see small_disk.sh).
TEST(Win32FileSystem, DiskFullPartWayLeavesTheDestinationWhole) {
  if (GetFileAttributesW(L"T:\\") == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no small disk at T: (it needs the right to mount)";
  }
  TempGame game;
  game.Write("big", std::string(3 << 20, 'n'));
  const std::wstring dir = L"T:\\veltrask-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  const std::string dest = Narrow(dir) + "\\dest";
  HANDLE file = CreateFileW(Wide(dest).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, "old", 3, &written, nullptr);
  CloseHandle(file);

  Win32FileSystem fs;
  const FsResult result = fs.CopyFile(game.platforms_dir() + "big", dest);

  EXPECT_EQ(result.error, FsError::kNoSpace) << result.reason;
  WIN32_FIND_DATAW found;
  int files = 0;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  std::string left;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ++files;
      left += Narrow(found.cFileName) + " ";
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(files, 1) << "left behind: " << left;
  char bytes[8] = {};
  file = CreateFileW(Wide(dest).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ReadFile(file, bytes, sizeof bytes, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(bytes, written), "old");
  DeleteFileW(Wide(dest).c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(Win32FileSystem, FilesAtTheTemporaryNamesAreNotTouched) {
  TempGame game;
  game.Write("src", "new");
  game.Write("dest", "old");
  game.Write("dest.veltrask-1.tmp", "someone else's");
  Win32FileSystem fs;

  EXPECT_TRUE(fs.CopyFile(game.platforms_dir() + "src", game.platforms_dir() + "dest").ok());
  EXPECT_EQ(game.Read("dest"), "new");
  EXPECT_EQ(game.Read("dest.veltrask-1.tmp"), "someone else's");
  // A missing source neither creates nor removes anything.
  EXPECT_FALSE(fs.CopyFile(game.platforms_dir() + "none", game.platforms_dir() + "dest").ok());
  EXPECT_EQ(game.Snapshot().size(), 3u);
}

// Until it is placed, the copy's temporary file is this run's alone: another
// program (another run's sweep) can neither remove, replace, write nor rename
// it, so what is placed is what was written here.
TEST(Win32FileSystem, TheTemporaryCopyIsNobodyElses) {
  TempGame game;
  game.Write("src", "new");
  game.Write("dest", "old");
  Win32FileSystem fs;
  const std::wstring temp = NativePath(game, "dest.veltrask-1.tmp");
  bool hook_ran = false;
  fs.SetBeforeMove([&] {
    hook_ran = true;
    EXPECT_NE(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(temp.c_str()));
    const std::wstring other = NativePath(game, "other");
    EXPECT_FALSE(MoveFileExW(temp.c_str(), other.c_str(), 0));
    HANDLE opened = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(opened, INVALID_HANDLE_VALUE);
    if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
  });

  const FsResult result = fs.CopyFile(game.platforms_dir() + "src", game.platforms_dir() + "dest");

  EXPECT_TRUE(hook_ran);
  EXPECT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(game.Snapshot(), (std::map<std::string, std::string>{{"src", "new"}, {"dest", "new"}}));
}

// A backup is placed only where no file is: one that is there before the copy,
// under its name in any case, or appears just before the move, is left as it
// is, and that is no failure.
TEST(Win32FileSystem, CopyIfAbsentNeverReplacesAFile) {
  enum class There { kNothing, kFile, kReadOnlyFile, kFolder, kFileBeforeTheMove };
  struct Case {
    const char* name;
    There there;
    const char* on_disk;  // the backup's name on disk
    FsError error;
    const char* backup;  // its content afterwards; nullptr: a folder
  };
  const Case cases[] = {
      {"nothing there", There::kNothing, "b_PlatformCrib.BIN", FsError::kNone, "scene"},
      {"a file there", There::kFile, "b_PlatformCrib.BIN", FsError::kNone, "original"},
      {"a file there, in other case", There::kFile, "B_PLATFORMCRIB.bin", FsError::kNone,
       "original"},
      {"a read-only file there", There::kReadOnlyFile, "b_PlatformCrib.BIN", FsError::kNone,
       "original"},
      {"a folder there", There::kFolder, "b_PlatformCrib.BIN", FsError::kNotAFile, nullptr},
      {"a file appears just before the move", There::kFileBeforeTheMove, "b_PlatformCrib.BIN",
       FsError::kNone, "original"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.Write("PlatformCrib.BIN", "scene");
    switch (c.there) {
      case There::kFile:
        game.Write(c.on_disk, "original");
        break;
      case There::kReadOnlyFile:
        game.Write(c.on_disk, "original");
        game.SetReadOnly(c.on_disk, true);
        break;
      case There::kFolder:
        ASSERT_TRUE(CreateDirectoryW(NativePath(game, c.on_disk).c_str(), nullptr));
        break;
      default:
        break;
    }
    Win32FileSystem fs;
    fs.SetBeforeMove([&] {
      if (c.there == There::kFileBeforeTheMove) game.Write(c.on_disk, "original");
    });

    const FsResult result = fs.CopyFileIfAbsent(game.platforms_dir() + "PlatformCrib.BIN",
                                                game.platforms_dir() + "b_PlatformCrib.BIN");

    EXPECT_EQ(result.error, c.error) << result.reason;
    std::map<std::string, std::string> expected = {{"PlatformCrib.BIN", "scene"},
                                                   {c.on_disk, c.backup ? c.backup : "<unreadable>"}};
    EXPECT_EQ(game.Snapshot(), expected) << "a temporary file was left behind";
  }
}

// Which names are leftovers is tested in temp_copy_test.cpp; here, that the
// adapter compares them as Windows does and removes regular files alone, a
// read-only one too.
TEST(Win32FileSystem, RemovesLeftoverCopiesAndNothingElse) {
  struct Case {
    const char* name;
    bool removed;
  };
  const Case cases[] = {
      {"PlatformCrib.BIN.veltrask-1.tmp", true},
      {"PLATFORMCRIB.BIN.VELTRASK-3.TMP", true},  // the same name to the system
      {"CAR_LOT.BIN.veltrask-1.tmp", false},
      {"PlatformCrib.BIN", false},
  };
  const std::vector<std::string> destinations = {
      "b_PlatformCrib.BIN", "b_CAR_LOT.BIN", "b_NextGenSky.BIN", "PlatformCrib.BIN"};
  TempGame game;
  for (const Case& c : cases) game.Write(c.name, c.name);
  // A read-only source makes a read-only temporary copy.
  game.SetReadOnly("PlatformCrib.BIN.veltrask-1.tmp", true);
  ASSERT_TRUE(CreateDirectoryW(NativePath(game, "b_CAR_LOT.BIN.veltrask-2.tmp").c_str(), nullptr));
  game.Write("b_CAR_LOT.BIN.veltrask-2.tmp\\PlatformCrib.BIN.veltrask-1.tmp", "inside");
  std::map<std::string, std::string> kept;
  for (const Case& c : cases) {
    if (!c.removed) kept[c.name] = c.name;
  }
  kept["b_CAR_LOT.BIN.veltrask-2.tmp"] = "<unreadable>";  // the folder, as Snapshot shows it

  std::string folder = game.platforms_dir();
  folder.pop_back();  // without the separator
  Win32FileSystem fs;
  fs.RemoveLeftoverCopies(folder, destinations);

  EXPECT_EQ(game.Snapshot(), kept);
  EXPECT_EQ(game.Read("b_CAR_LOT.BIN.veltrask-2.tmp\\PlatformCrib.BIN.veltrask-1.tmp"), "inside");

  // A folder that is not there, or the empty text: nothing happens.
  fs.RemoveLeftoverCopies(game.platforms_dir() + "Missing\\", destinations);
  fs.RemoveLeftoverCopies("", destinations);
  EXPECT_EQ(game.Snapshot(), kept);
}

// KeepFile: a second name of the file (CreateHardLinkW), never over
// anything at the new name; what it kept outlives a copy over the file.
TEST(Win32FileSystem, KeepFileMakesANewNameOnly) {
  TempGame game;
  game.Write("PlatformCrib.BIN", "patched");
  game.Write("CAR_LOT.BIN", "car lot");
  game.Write("PlatformCrib.kept-2.BIN", "taken");
  Win32FileSystem fs;
  const std::string dir = game.platforms_dir();
  ASSERT_TRUE(fs.KeepFile(dir + "PlatformCrib.BIN", dir + "PlatformCrib.kept-1.BIN").ok());
  ASSERT_TRUE(fs.CopyFile(dir + "CAR_LOT.BIN", dir + "PlatformCrib.BIN").ok());
  EXPECT_EQ(game.Read("PlatformCrib.kept-1.BIN"), "patched");
  EXPECT_EQ(fs.KeepFile(dir + "PlatformCrib.BIN", dir + "platformcrib.KEPT-2.bin").error,
            FsError::kExists);
  EXPECT_EQ(game.Read("PlatformCrib.kept-2.BIN"), "taken");
  EXPECT_EQ(fs.KeepFile(dir + "NONE.BIN", dir + "PlatformCrib.kept-3.BIN").error,
            FsError::kNotFound);

  std::vector<std::string> names;
  ASSERT_TRUE(fs.ListFolder(dir, &names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN",
                                             "PlatformCrib.kept-1.BIN",
                                             "PlatformCrib.kept-2.BIN"}));
  EXPECT_EQ(fs.ListFolder(dir + "Missing\\", &names).error, FsError::kNotFound);
  bool begins = false;
  game.Write("b_PlatformCrib.BIN", "car");
  ASSERT_TRUE(fs.BeginsWith(dir + "PlatformCrib.BIN", dir + "b_PlatformCrib.BIN", &begins).ok());
  EXPECT_TRUE(begins);
  ASSERT_TRUE(fs.BeginsWith(dir + "PlatformCrib.BIN", dir + "CAR_LOT.BIN", &begins).ok());
  EXPECT_FALSE(begins) << "as long: not cut short";
}

}  // namespace
}  // namespace veltrask::files
