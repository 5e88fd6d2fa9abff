// The Linux file system on a small Wine prefix of its own, on the real disk.
// Where paths lead is tested in drives_wine_test.cpp; here, what is done there.
#include "files/filesystem_linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apply/apply_road.h"

namespace veltrask::files {
namespace {

namespace fs = std::filesystem;
using apply::RunSwap;
using swap::Selection;
using swap::SwapReport;
using game::kScenes;
using game::SceneEntry;

constexpr std::uint64_t kMiB = 1u << 20;
constexpr const char* kPlatforms = "C:\\Games\\NFS\\FrontEnd\\Platforms\\";

std::string Pattern(std::uint64_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().u8string());
  }
  return names;
}

// Every entry under `root` without following links: kind, mode and content.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    struct stat st;
    lstat(path.c_str(), &st);
    std::string what = std::to_string(st.st_mode & 07777) + " ";
    if (entry.is_symlink()) {
      what += "-> " + fs::read_symlink(path).string();
    } else if (entry.is_regular_file()) {
      what += ReadFile(path).value_or("<unreadable>");
    } else {
      what += "folder";
    }
    tree[fs::relative(path, root).u8string()] = what;
  }
  return tree;
}

// A Wine prefix with three drives, as Wine makes them: c: -> ../drive_c,
// d: -> ../drive_d, e: on another file system where one is at hand (tmpfs at
// /dev/shm), so that copies from it cannot share or splice blocks.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltrask-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::string other = "/dev/shm/veltrask-fs-XXXXXX";
    if (mkdtemp(other.data()) != nullptr) {
      other_fs_ = other;
    } else {
      other_fs_ = root_ / "drive_e";
      fs::create_directory(other_fs_);
    }
    prefix_ = root_ / "prefix";
    drive_c_ = prefix_ / "drive_c";
    platforms_ = drive_c_ / "Games" / "NFS" / "FrontEnd" / "Platforms";
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directories(platforms_);
    fs::create_directories(prefix_ / "drive_d" / "Stuff");
    fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    fs::create_directory_symlink("../drive_d", prefix_ / "dosdevices" / "d:");
    fs::create_directory_symlink(other_fs_, prefix_ / "dosdevices" / "e:");
    fs_ = std::make_unique<LinuxFileSystem>(prefix_.string() + "/");
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove_all(other_fs_, ec);
  }

  fs::path root_, other_fs_, prefix_, drive_c_, platforms_;
  std::unique_ptr<LinuxFileSystem> fs_;
};

TEST_F(LinuxFileSystemTest, TellsFilesFromFolders) {
  WriteFile(platforms_ / "PlatformCrib.BIN", "x");
  WriteFile(drive_c_ / "file.txt", "x");
  fs::create_symlink("Games/NFS/FrontEnd/Platforms/PlatformCrib.BIN", drive_c_ / "crib");
  fs::create_symlink("nowhere", drive_c_ / "dangling");

  // Folders and links to nothing are things that are no file; what they are
  // is told in StandsAtAName below.
  constexpr Presence kFile = Presence::kPresent, kNone = Presence::kAbsent,
                     kNotAFile = Presence::kNotAFile;
  struct Case {
    const char* path;
    Presence file;
    bool folder;
  };
  const Case cases[] = {
      {"C:\\GAMES\\nfs\\FRONTEND\\PLATFORMS\\platformcrib.bin", kFile, false},
      {"C:\\games\\NFS\\FrontEnd\\Platforms", kNotAFile, true},
      {"C:\\games\\NFS\\FrontEnd\\Platforms\\", kNotAFile, true},
      {"C:\\", kNotAFile, true},
      {"C:\\crib", kFile, false},
      {"C:\\dangling", kNotAFile, false},
      {"C:\\games\\none.bin", kNone, false},
      {"C:\\file.txt\\", kNone, false},
      {"C:\\file.txt\\x", kNone, false},
      {"Q:\\", kNone, false},
      {"Games\\NFS", kNone, false},
      {"\\\\server\\share\\", kNone, false},
      {"/", kNotAFile, true},
      {"//", kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fs_->FileExists(c.path).presence, c.file);
    EXPECT_EQ(fs_->FolderExists(c.path), c.folder);
  }
}

// What may stand at a scene's or a backup's name, looked at by name (a link
// is not followed for its kind), as a copy's source (links followed: only a
// regular file is copied) and as a backup's destination (only an empty name
// takes one; nothing there is written).
TEST_F(LinuxFileSystemTest, StandsAtAName) {
  using K = FileKind;
  const fs::path outside = root_ / "outside.BIN";
  WriteFile(outside, "outside");
  WriteFile(platforms_ / "inside.BIN", "inside");
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    Presence presence;
    K kind, target;
    FsError as_source;  // CopyFile from it
    FsError as_backup;  // CopyFileIfAbsent to it
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& p) { WriteFile(p, "x"); }, Presence::kPresent,
       K::kRegular, K::kRegular, FsError::kNone, FsError::kNone},
      {"a link to a file inside the folder",
       [](const fs::path& p) { fs::create_symlink("inside.BIN", p); }, Presence::kPresent,
       K::kLink, K::kRegular, FsError::kNone, FsError::kNotAFile},
      {"a link to a file outside",
       [&](const fs::path& p) { fs::create_symlink(outside, p); }, Presence::kPresent, K::kLink,
       K::kRegular, FsError::kNone, FsError::kNotAFile},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       Presence::kNotAFile, K::kLink, K::kNothing, FsError::kNotAFile, FsError::kNotAFile},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       Presence::kNotAFile, K::kLink, K::kNothing, FsError::kNotAFile, FsError::kNotAFile},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, Presence::kNotAFile,
       K::kFolder, K::kFolder, FsError::kNotAFile, FsError::kNotAFile},
      {"a link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(root_, p); },
       Presence::kNotAFile, K::kLink, K::kFolder, FsError::kNotAFile, FsError::kNotAFile},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       Presence::kNotAFile, K::kFifo, K::kFifo, FsError::kNotAFile, FsError::kNotAFile},
      {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       Presence::kNotAFile, K::kLink, K::kDevice, FsError::kNotAFile, FsError::kNotAFile},
      {"a device (mknod, as root)",
       [&](const fs::path& p) {
         if (root) {
           ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
         } else {
           fs::create_symlink("/dev/zero", p);  // what a user can make: told the same
         }
       },
       Presence::kNotAFile, root ? K::kDevice : K::kLink, K::kDevice, FsError::kNotAFile,
       FsError::kNotAFile},
  };
  const std::string dir = kPlatforms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = platforms_ / "CAR_LOT.BIN";
    c.make(at);
    WriteFile(platforms_ / "PlatformCrib.BIN", "crib");

    const FileTest test = fs_->FileExists(dir + "car_lot.bin");
    EXPECT_EQ(test.presence, c.presence);
    EXPECT_EQ(test.kind, c.kind);
    EXPECT_EQ(test.target, c.target);
    EXPECT_EQ(test.regular(), c.kind == K::kRegular);

    // The folder's entries by name: their lstat mode, and a regular file's bytes.
    const auto entries = [&] {
      std::map<std::string, std::string> found;
      for (const std::string& name : Names(platforms_)) {
        struct stat st;
        lstat((platforms_ / name).c_str(), &st);
        found[name] = std::to_string(st.st_mode) +
                      (S_ISREG(st.st_mode) ? ReadFile(platforms_ / name).value_or("") : "");
      }
      return found;
    };
    const auto before = entries();
    const FsResult as_backup = fs_->CopyFileIfAbsent(dir + "PlatformCrib.BIN", dir + "CAR_LOT.BIN");
    EXPECT_EQ(as_backup.error, c.as_backup) << as_backup.reason;
    if (!as_backup.ok()) {
      EXPECT_EQ(as_backup.kind, c.kind);
      EXPECT_EQ(as_backup.target, c.target);
    }
    EXPECT_EQ(entries(), before) << "a backup was written where something stood";

    const FsResult as_source = fs_->CopyFile(dir + "CAR_LOT.BIN", dir + "PlatformCrib.BIN");
    EXPECT_EQ(as_source.error, c.as_source) << as_source.reason;
    if (!as_source.ok()) {
      EXPECT_EQ(as_source.kind, c.kind);
      EXPECT_EQ(as_source.target, c.target);
      EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), "crib");
    }
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_EQ(ReadFile(platforms_ / "inside.BIN"), "inside");
    fs::remove_all(at);
    EXPECT_EQ(Names(platforms_), (std::set<std::string>{"PlatformCrib.BIN", "inside.BIN"}));
  }
}

// A game folder chosen on the disk, outside any prefix, named as the folder
// picker gives it and the swap extends it: the whole swap works there without
// a prefix, on the names as they are on disk.
TEST_F(LinuxFileSystemTest, SwapsInAFolderChosenOnTheDisk) {
  const fs::path game = root_ / "home" / "p" / "Games" / "nfs";
  const fs::path platforms = game / "FrontEnd" / "Platforms";
  fs::create_directories(platforms);
  for (const SceneEntry& entry : kScenes) WriteFile(platforms / entry.scene_file, entry.scene_file);
  WriteFile(platforms / "PlatformCrib.BIN.veltrask-1.tmp", "left by a killed run");
  const std::string dir = game.string() + "/FRONTEND\\PLATFORMS\\";
  LinuxFileSystem no_prefix("");

  EXPECT_TRUE(no_prefix.FolderExists(dir));
  EXPECT_TRUE(no_prefix.FileExists(dir + "platformcrib.bin").present());
  Selection selection{};
  selection[1] = true;
  const SwapReport report = RunSwap(dir, selection, no_prefix);

  EXPECT_TRUE(report.all_copies_ok());
  EXPECT_EQ(report.installs_done, 1);
  std::set<std::string> expected;
  for (const SceneEntry& entry : kScenes) {
    expected.insert(entry.scene_file);
    expected.insert(entry.backup_file);
    EXPECT_EQ(ReadFile(platforms / entry.backup_file),
              std::string(entry.scene_file)) << entry.backup_file;
  }
  EXPECT_EQ(Names(platforms), expected);
  EXPECT_EQ(ReadFile(platforms / "PlatformCrib.BIN"), "CAR_LOT.BIN");
}

TEST_F(LinuxFileSystemTest, CopiesEveryByte) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::optional<std::string> old_destination;
    const char* source_drive;
  };
  const Case cases[] = {
      {"empty file", 0, std::nullopt, "C:"},
      {"small file over a bigger one", 5, std::string(3 * kMiB, 'o'), "C:"},
      {"exactly one chunk", 8 * kMiB, std::nullopt, "C:"},
      {"several chunks and a part", 2 * 8 * kMiB + 12345, "old", "C:"},
      {"from another file system", 2 * 8 * kMiB + 12345, "old", "E:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Pattern(c.size);
    const bool here = std::string(c.source_drive) == "C:";
    const fs::path source = (here ? platforms_ : other_fs_) / "CAR_LOT.BIN";
    WriteFile(source, bytes);
    const fs::path destination = platforms_ / "PlatformCrib.BIN";
    fs::remove(destination);
    if (c.old_destination) WriteFile(destination, *c.old_destination);
    std::vector<std::uint64_t> reported;
    fs_->SetCopyProgress([&](std::uint64_t copied) {
      reported.push_back(copied);
      return true;
    });

    const std::string from = here ? std::string(kPlatforms) + "CAR_LOT.BIN"
                                  : std::string("E:\\CAR_LOT.BIN");
    const FsResult result = fs_->CopyFile(from, std::string(kPlatforms) + "PlatformCrib.BIN");

    EXPECT_TRUE(result.ok()) << result.reason;
    EXPECT_TRUE(ReadFile(destination) == bytes) << "the copy differs from the source";
    const std::set<std::string> expected_names =
        here ? std::set<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN"}
             : std::set<std::string>{"PlatformCrib.BIN"};
    EXPECT_EQ(Names(platforms_), expected_names);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), c.size);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    fs::remove(source);
  }
}

// A scene file with holes: its copy has them too (as much disk as the
// source, not its whole size), on the same file system and onto another one,
// and holds the same bytes. 64 MiB of size, 3 MiB of data: about 40 ms.
TEST_F(LinuxFileSystemTest, SparseFileKeepsItsHoles) {
  const std::uint64_t size = 64 * kMiB;
  const fs::path source = platforms_ / "CAR_LOT.BIN";
  {
    std::ofstream out(source, std::ios::binary);
    const std::string data = Pattern(kMiB);
    for (const std::uint64_t at : {std::uint64_t{0}, 20 * kMiB + 5, size - kMiB}) {
      out.seekp(static_cast<std::streamoff>(at));
      out << data;
    }
  }
  struct stat src;
  ASSERT_EQ(stat(source.c_str(), &src), 0);
  ASSERT_EQ(static_cast<std::uint64_t>(src.st_size), size);
  if (src.st_blocks * 512 >= src.st_size) GTEST_SKIP() << "this file system keeps no holes";
  for (const char* to : {"C:\\Games\\NFS\\FrontEnd\\Platforms\\b_CAR_LOT.BIN",
                         "E:\\b_CAR_LOT.BIN"}) {
    SCOPED_TRACE(to);
    ASSERT_TRUE(fs_->CopyFileIfAbsent(std::string(kPlatforms) + "CAR_LOT.BIN", to).ok());
    bool same = false;
    ASSERT_TRUE(fs_->SameBytes(std::string(kPlatforms) + "CAR_LOT.BIN", to, &same).ok());
    EXPECT_TRUE(same);
    struct stat copy;
    const fs::path copied = std::string(to)[0] == 'C' ? platforms_ / "b_CAR_LOT.BIN"
                                                      : other_fs_ / "b_CAR_LOT.BIN";
    ASSERT_EQ(stat(copied.c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, src.st_size);
    // The same data blocks, give or take the file systems' block sizes.
    EXPECT_LE(copy.st_blocks * 512, src.st_blocks * 512 + static_cast<blkcnt_t>(kMiB));
  }
}

TEST_F(LinuxFileSystemTest, CopiesUseTheNamesOnDisk) {
  WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");

  const std::string dir = "c:\\games\\nfs\\FRONTEND\\platforms\\";
  EXPECT_TRUE(fs_->CopyFile(dir + "car_lot.bin", dir + "PLATFORMCRIB.bin").ok());
  EXPECT_TRUE(fs_->CopyFile(dir + "car_lot.bin", dir + "b_CAR_LOT.BIN").ok());

  EXPECT_EQ(Names(platforms_),
            (std::set<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN", "b_CAR_LOT.BIN"}));
  EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), "car lot");
  EXPECT_EQ(ReadFile(platforms_ / "b_CAR_LOT.BIN"), "car lot");
}

TEST_F(LinuxFileSystemTest, CopyOfAReadOnlyFileIsWritable) {
  WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
  fs::permissions(platforms_ / "CAR_LOT.BIN", fs::perms(0444));
  const mode_t old_umask = umask(027);

  const FsResult first = fs_->CopyFile(std::string(kPlatforms) + "CAR_LOT.BIN",
                                       std::string(kPlatforms) + "PlatformCrib.BIN");
  const FsResult second = fs_->CopyFile(std::string(kPlatforms) + "CAR_LOT.BIN",
                                        std::string(kPlatforms) + "PlatformCrib.BIN");
  umask(old_umask);

  EXPECT_TRUE(first.ok()) << first.reason;
  EXPECT_TRUE(second.ok()) << second.reason << " (the first copy came out read-only)";
  struct stat st;
  ASSERT_EQ(stat((platforms_ / "PlatformCrib.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each failure leaves the whole prefix as it was: nothing written, created or
// removed. CI runs as root, where access(W_OK) says every file is writable: the
// read-only cases hold there too.
TEST_F(LinuxFileSystemTest, FailedCopiesChangeNothing) {
  WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");
  const std::string dir = kPlatforms;
  const std::string source = dir + "CAR_LOT.BIN";
  const std::string crib = dir + "PlatformCrib.BIN";

  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    unsigned crib_mode;  // the destination's mode during the copy
    FsError error;
    const char* reason;  // nullptr: any text
  };
  const Case cases[] = {
      {"read-only destination", source, crib, 0444, FsError::kNoWriteMode,
       "The file has no write permission."},
      {"destination without any write bit", source, crib, 0555, FsError::kNoWriteMode,
       "The file has no write permission."},
      {"destination without any right", source, crib, 0, FsError::kNoWriteMode,
       "The file has no write permission."},
      {"missing source", dir + "NONE.BIN", crib, 0644, FsError::kNotFound,
       "No such file or directory"},
      {"source is a folder", "C:\\Games", crib, 0644, FsError::kNotAFile, nullptr},
      {"source without a drive", "FRONTEND\\CAR_LOT.BIN", crib, 0644, FsError::kNotFound,
       nullptr},
      {"missing folder", source, "C:\\Games\\NFS\\Missing\\PlatformCrib.BIN", 0644,
       FsError::kNotFound, "No such file or directory"},
      {"destination on a drive without a link", source, "Q:\\PlatformCrib.BIN", 0644,
       FsError::kNotFound, "No such file or directory"},
      {"destination is a folder", source, "C:\\Games\\NFS\\FrontEnd\\Platforms", 0644,
       FsError::kNotAFile, nullptr},
      {"destination is a drive root", source, "C:\\Games\\..", 0644, FsError::kNotFound,
       nullptr},
      {"destination ends in a separator", source, crib + "\\", 0644, FsError::kNotFound,
       nullptr},
      {"destination on a UNC path", source, "\\\\server\\share\\PlatformCrib.BIN", 0644,
       FsError::kNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(platforms_ / "PlatformCrib.BIN", fs::perms(c.crib_mode));
    const auto before = Tree(prefix_);

    const FsResult result = fs_->CopyFile(c.source, c.destination);

    EXPECT_EQ(result.error, c.error) << result.reason;
    if (c.reason) {
      EXPECT_EQ(result.reason, c.reason);
    } else {
      EXPECT_FALSE(result.reason.empty());
    }
    EXPECT_EQ(Tree(prefix_), before);
    fs::permissions(platforms_ / "PlatformCrib.BIN", fs::perms(0644));
  }
}

// A backup is placed only where no file is: one that is there before the copy,
// under its name in any case, or appears while the copy is made, is left as it
// is, and that is no failure.
TEST_F(LinuxFileSystemTest, CopyIfAbsentNeverReplacesAFile) {
  enum class There { kNothing, kFile, kReadOnlyFile, kDanglingLink, kFolder, kFileDuringCopy };
  struct Case {
    const char* name;
    There there;
    const char* on_disk;  // the backup's name on disk
    FsError error;
    const char* backup;  // its content afterwards; nullptr: not a regular file
  };
  const char* kBackup = "b_PlatformCrib.BIN";
  const Case cases[] = {
      {"nothing there", There::kNothing, kBackup, FsError::kNone, "scene"},
      {"a file there", There::kFile, kBackup, FsError::kNone, "original"},
      {"a file there, in other case", There::kFile, "B_PLATFORMCRIB.bin", FsError::kNone,
       "original"},
      {"a read-only file there", There::kReadOnlyFile, kBackup, FsError::kNone, "original"},
      {"a link to nowhere there", There::kDanglingLink, kBackup, FsError::kNotAFile, nullptr},
      {"a folder there", There::kFolder, kBackup, FsError::kNotAFile, nullptr},
      {"a file appears while the copy is made", There::kFileDuringCopy, kBackup, FsError::kNone,
       "original"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path backup = platforms_ / c.on_disk;
    WriteFile(platforms_ / "PlatformCrib.BIN", "scene");
    switch (c.there) {
      case There::kFile:
        WriteFile(backup, "original");
        break;
      case There::kReadOnlyFile:
        WriteFile(backup, "original");
        fs::permissions(backup, fs::perms(0444));
        break;
      case There::kDanglingLink:
        fs::create_symlink("nowhere", backup);
        break;
      case There::kFolder:
        fs::create_directory(backup);
        break;
      default:
        break;
    }
    // Between the test for the backup and the rename: the copy's progress.
    fs_->SetCopyProgress([&](std::uint64_t) {
      if (c.there == There::kFileDuringCopy && !fs::exists(backup)) WriteFile(backup, "original");
      return true;
    });

    const FsResult result = fs_->CopyFileIfAbsent(std::string(kPlatforms) + "platformcrib.bin",
                                                  std::string(kPlatforms) + kBackup);

    EXPECT_EQ(result.error, c.error) << result.reason;
    if (c.backup) {
      EXPECT_EQ(ReadFile(backup), c.backup);
    } else {
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(backup)));
    }
    EXPECT_EQ(Names(platforms_), (std::set<std::string>{"PlatformCrib.BIN", c.on_disk}))
        << "a temporary file was left behind, or the backup took another name";
    fs::remove_all(backup);
  }
}

TEST_F(LinuxFileSystemTest, CancelledCopyLeavesTheOldFile) {
  const std::uint64_t size = 20 * kMiB;
  WriteFile(platforms_ / "CAR_LOT.BIN", Pattern(size));
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");
  // Part way through for chunked copies; a reflink reports the whole file at once.
  fs_->SetCopyProgress([&](std::uint64_t copied) { return copied < size / 2; });

  const FsResult result = fs_->CopyFile(std::string(kPlatforms) + "CAR_LOT.BIN",
                                        std::string(kPlatforms) + "PlatformCrib.BIN");

  EXPECT_EQ(result.error, FsError::kOther);
  EXPECT_EQ(result.reason, "The copy was cancelled.");
  EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), "old");
  EXPECT_EQ(Names(platforms_), (std::set<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN"}));
}

// The copy that guards an install with a comparison, in two steps: the copy
// made leaves the destination as it was until it is placed; placed, it
// replaces it; dropped, it leaves no trace, with unnamed and with named
// temporary files alike. A missing source fails at the making.
TEST_F(LinuxFileSystemTest, MadeCopyReplacesOnlyWhenPlaced) {
  const std::string dir = kPlatforms;
  const std::string scene = Pattern(4 * kMiB);
  const struct {
    const char* name;
    bool unnamed;
    bool source_there;
    bool place;
    FsError error;  // MakeCopy's
    bool placed;
  } cases[] = {
      {"unnamed, placed", true, true, true, FsError::kNone, true},
      {"unnamed, dropped", true, true, false, FsError::kNone, false},
      {"named, placed", false, true, true, FsError::kNone, true},
      {"named, dropped", false, true, false, FsError::kNone, false},
      {"no source", true, false, false, FsError::kNotFound, false},
      {"no source, named", false, false, false, FsError::kNotFound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(platforms_);
    fs::create_directories(platforms_);
    if (c.source_there) WriteFile(platforms_ / "CAR_LOT.BIN", scene);
    WriteFile(platforms_ / "PlatformCrib.BIN", "old");
    const std::set<std::string> names = Names(platforms_);
    fs_->SetUnnamedFiles(c.unnamed);
    std::unique_ptr<PreparedCopy> prepared;
    const FsResult made = fs_->MakeCopy(dir + "CAR_LOT.BIN", dir + "PlatformCrib.BIN", &prepared);
    EXPECT_EQ(made.error, c.error) << made.reason;
    EXPECT_EQ(prepared != nullptr, made.ok());
    EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), "old") << "placed when made";
    if (c.place && prepared) {
      const FsResult placed = prepared->Place();
      EXPECT_TRUE(placed.ok()) << placed.reason;
    }
    prepared.reset();
    EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), c.placed ? scene : "old");
    EXPECT_EQ(Names(platforms_), names);
  }
}

TEST_F(LinuxFileSystemTest, NamesAlreadyTakenAreLeftAlone) {
  WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");
  WriteFile(platforms_ / "PlatformCrib.BIN.veltrask-1.tmp", "someone else's");
  // A link at the next name: opening it without O_EXCL would create its target.
  fs::create_symlink("../victim", platforms_ / "PlatformCrib.BIN.veltrask-2.tmp");

  const FsResult result = fs_->CopyFile(std::string(kPlatforms) + "CAR_LOT.BIN",
                                        std::string(kPlatforms) + "PlatformCrib.BIN");

  EXPECT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), "car lot");
  EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN.veltrask-1.tmp"), "someone else's");
  EXPECT_TRUE(fs::is_symlink(platforms_ / "PlatformCrib.BIN.veltrask-2.tmp"));
  EXPECT_FALSE(fs::exists(platforms_.parent_path() / "victim"));
  EXPECT_EQ(Names(platforms_),
            (std::set<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN",
                                   "PlatformCrib.BIN.veltrask-1.tmp",
                                   "PlatformCrib.BIN.veltrask-2.tmp"}));
}

// While the bytes go, another run's sweep removes the copy's temporary name
// and that run makes its own temporary there: what is placed is only ever what
// this copy wrote. An unnamed copy has no name to lose; a named one finds its
// name taken by another file and fails, leaving both as they are. The write
// probe, named or not, leaves the folder as it was.
TEST_F(LinuxFileSystemTest, PlacesOnlyTheFileItWrote) {
  struct Case {
    const char* name;
    bool unnamed;
    bool replace;  // CopyFile over PlatformCrib.BIN, else CopyFileIfAbsent to b_CAR_LOT.BIN
  };
  const Case cases[] = {
      {"unnamed, replacing", true, true},
      {"unnamed, if absent", true, false},
      {"named, replacing", false, true},
      {"named, if absent", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(platforms_);
    fs::create_directories(platforms_);
    WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
    WriteFile(platforms_ / "PlatformCrib.BIN", "old");
    const std::string destination = c.replace ? "PlatformCrib.BIN" : "b_CAR_LOT.BIN";
    const fs::path temp = platforms_ / (destination + ".veltrask-1.tmp");
    fs_->SetUnnamedFiles(c.unnamed);
    bool named_while_copying = false;
    fs_->SetCopyProgress([&](std::uint64_t) {
      named_while_copying = named_while_copying || fs::exists(temp);
      std::error_code ec;
      fs::remove(temp, ec);
      WriteFile(temp, "another run's half");
      return true;
    });
    const std::string from = std::string(kPlatforms) + "CAR_LOT.BIN";
    const std::string to = std::string(kPlatforms) + destination;
    const FsResult result = c.replace ? fs_->CopyFile(from, to) : fs_->CopyFileIfAbsent(from, to);
    fs_->SetCopyProgress(nullptr);

    EXPECT_EQ(named_while_copying, !c.unnamed);
    EXPECT_EQ(ReadFile(temp), "another run's half");
    if (c.unnamed) {
      EXPECT_TRUE(result.ok()) << result.reason;
      EXPECT_EQ(ReadFile(platforms_ / destination), "car lot");
    } else {
      EXPECT_EQ(result.error, FsError::kOther);
      EXPECT_EQ(result.reason, "The temporary copy was removed or replaced by another program.");
      EXPECT_EQ(ReadFile(platforms_ / destination),
                c.replace ? std::optional<std::string>("old") : std::nullopt);
    }
    const std::set<std::string> before = Names(platforms_);
    EXPECT_TRUE(fs_->ProbeWrite(std::string(kPlatforms) + destination).ok());
    EXPECT_EQ(Names(platforms_), before);
  }
  fs_->SetUnnamedFiles(true);
}

// Writes past RLIMIT_FSIZE fail with EFBIG once SIGXFSZ is ignored, as writes
// on a full disk fail with ENOSPC: part of the copy is written, then an error.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action_);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    struct rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  bool set() const { return set_; }

 private:
  struct sigaction old_action_ = {};
  struct rlimit old_limit_ = {};
  bool set_ = false;
};

TEST_F(LinuxFileSystemTest, DiskFullPartWayLeavesTheOldFile) {
  WriteFile(platforms_ / "CAR_LOT.BIN", Pattern(4 * kMiB));
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");

  FsResult result;
  {
    FileSizeLimit limit(kMiB + 100);
    ASSERT_TRUE(limit.set());
    result = fs_->CopyFile(std::string(kPlatforms) + "CAR_LOT.BIN",
                           std::string(kPlatforms) + "PlatformCrib.BIN");
  }

  EXPECT_EQ(result.error, FsError::kNoSpace) << result.reason;
  EXPECT_FALSE(result.reason.empty());
  EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.BIN"), "old");
  EXPECT_EQ(Names(platforms_), (std::set<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN"}));
}

// Which names are leftovers is tested in temp_copy_test.cpp; here, that the
// adapter compares them as Linux does and removes regular files alone.
TEST_F(LinuxFileSystemTest, RemovesLeftoverCopiesAndNothingElse) {
  struct Case {
    const char* name;
    bool removed;
  };
  const Case cases[] = {
      {"PlatformCrib.BIN.veltrask-1.tmp", true},
      {"platformcrib.bin.veltrask-3.tmp", true},  // the name on disk may differ in case
      {"PlatformCrib.BIN.veltrask-1.TMP", false},  // not a name CopyFile gives
      {"CAR_LOT.BIN.veltrask-1.tmp", false},
      {"PlatformCrib.BIN", false},
  };
  const std::vector<std::string> destinations = {
      "b_PlatformCrib.BIN", "b_CAR_LOT.BIN", "b_NextGenSky.BIN", "PlatformCrib.BIN"};
  for (const Case& c : cases) WriteFile(platforms_ / c.name, c.name);
  fs::permissions(platforms_ / "PlatformCrib.BIN.veltrask-1.tmp", fs::perms(0444));
  // Not regular files, not in the folder itself: left alone.
  fs::create_directory(platforms_ / "b_CAR_LOT.BIN.veltrask-2.tmp");
  WriteFile(platforms_ / "b_CAR_LOT.BIN.veltrask-2.tmp" / "PlatformCrib.BIN.veltrask-1.tmp", "x");
  WriteFile(platforms_.parent_path() / "victim", "victim");
  fs::create_symlink("../victim", platforms_ / "PlatformCrib.BIN.veltrask-4.tmp");
  fs::create_symlink("../victim", platforms_ / "b_PlatformCrib.BIN.veltrask-5.tmp");
  fs::create_symlink("../missing", platforms_ / "b_PlatformCrib.BIN.veltrask-6.tmp");
  std::set<std::string> kept = {"b_CAR_LOT.BIN.veltrask-2.tmp", "PlatformCrib.BIN.veltrask-4.tmp",
                                "b_PlatformCrib.BIN.veltrask-5.tmp",
                                "b_PlatformCrib.BIN.veltrask-6.tmp"};
  for (const Case& c : cases) {
    if (!c.removed) kept.insert(c.name);
  }

  // The folder as the swap names it: other letter case, without the separator.
  fs_->RemoveLeftoverCopies("c:\\games\\nfs\\FRONTEND\\platforms", destinations);

  EXPECT_EQ(Names(platforms_), kept);
  for (const Case& c : cases) {
    if (!c.removed) {
      EXPECT_EQ(ReadFile(platforms_ / c.name), c.name);
    }
  }
  EXPECT_EQ(ReadFile(platforms_.parent_path() / "victim"), "victim");
  EXPECT_TRUE(fs::exists(platforms_ / "b_CAR_LOT.BIN.veltrask-2.tmp" /
                         "PlatformCrib.BIN.veltrask-1.tmp"));

  // A folder that is not there, or a path that does not map: nothing happens.
  const auto before = Tree(prefix_);
  fs_->RemoveLeftoverCopies("C:\\Games\\NFS\\Missing\\", destinations);
  fs_->RemoveLeftoverCopies("Games\\NFS\\FrontEnd\\Platforms\\", destinations);
  fs_->RemoveLeftoverCopies("C:\\Games\\NFS\\FrontEnd\\Platforms\\PlatformCrib.BIN", destinations);
  EXPECT_EQ(Tree(prefix_), before);
}

// KeepFile gives the file a second name where the file system can (the
// same inode: nothing copied), never over anything at the new name, and what
// it kept outlives a copy over the file.
TEST_F(LinuxFileSystemTest, KeepFileMakesANewNameOnly) {
  const std::string dir = kPlatforms;
  WriteFile(platforms_ / "PlatformCrib.BIN", "patched");
  WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
  ASSERT_TRUE(fs_->KeepFile(dir + "PlatformCrib.BIN", dir + "PlatformCrib.kept-1.BIN").ok());
  struct stat a, b;
  ASSERT_EQ(stat((platforms_ / "PlatformCrib.BIN").c_str(), &a), 0);
  ASSERT_EQ(stat((platforms_ / "PlatformCrib.kept-1.BIN").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino) << "a hard link, where the file system has them";
  ASSERT_TRUE(fs_->CopyFile(dir + "CAR_LOT.BIN", dir + "PlatformCrib.BIN").ok());
  EXPECT_EQ(ReadFile(platforms_ / "PlatformCrib.kept-1.BIN"), "patched");

  fs::create_directory(platforms_ / "PlatformCrib.kept-2.BIN");
  fs::create_symlink("nowhere", platforms_ / "PlatformCrib.kept-3.BIN");
  WriteFile(platforms_ / "platformcrib.KEPT-4.bin", "another case");
  for (int n : {1, 2, 3, 4}) {
    SCOPED_TRACE(n);
    const auto before = Tree(prefix_);
    const FsResult result = fs_->KeepFile(dir + "PlatformCrib.BIN",
                                          dir + "PlatformCrib.kept-" + std::to_string(n) + ".BIN");
    EXPECT_EQ(result.error, FsError::kExists) << result.reason;
    EXPECT_EQ(Tree(prefix_), before);
  }
  EXPECT_EQ(fs_->KeepFile(dir + "NONE.BIN", dir + "PlatformCrib.kept-5.BIN").error,
            FsError::kNotFound);
  // Another file system: a copy.
  WriteFile(other_fs_ / "PlatformCrib.BIN", "on drive E:");
  ASSERT_TRUE(fs_->KeepFile("E:\\PlatformCrib.BIN", "E:\\PlatformCrib.kept-1.BIN").ok());
  EXPECT_EQ(ReadFile(other_fs_ / "PlatformCrib.kept-1.BIN"), "on drive E:");
}

TEST_F(LinuxFileSystemTest, ListsAFolderAndComparesStarts) {
  const std::string dir = kPlatforms;
  WriteFile(platforms_ / "PlatformCrib.BIN", "the whole scene");
  WriteFile(platforms_ / "b_PlatformCrib.BIN", "the whole");
  WriteFile(platforms_ / "other", "the whale");
  std::vector<std::string> names;
  ASSERT_TRUE(fs_->ListFolder(dir, &names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PlatformCrib.BIN", "b_PlatformCrib.BIN", "other"}));
  EXPECT_EQ(fs_->ListFolder("C:\\Games\\Missing\\", &names).error, FsError::kNotFound);

  const struct {
    const char* file;
    const char* start;
    bool begins;
  } cases[] = {
      {"PlatformCrib.BIN", "b_PlatformCrib.BIN", true},
      {"PlatformCrib.BIN", "other", false},
      {"PlatformCrib.BIN", "PlatformCrib.BIN", false},  // not longer
      {"b_PlatformCrib.BIN", "PlatformCrib.BIN", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.start);
    bool begins = !c.begins;
    ASSERT_TRUE(fs_->BeginsWith(dir + c.file, dir + c.start, &begins).ok());
    EXPECT_EQ(begins, c.begins);
  }
  bool begins = false;
  EXPECT_EQ(fs_->BeginsWith(dir + "NONE.BIN", dir + "other", &begins).error, FsError::kNotFound);
}

// A copy takes as many bytes as its source had when it began: one that reads
// on past its size (a file of /proc, through a link) or grows meanwhile is
// refused as such, and nothing is placed.
TEST_F(LinuxFileSystemTest, ACopyIsBoundedByTheSizeItBeganWith) {
  const std::string dir = kPlatforms;
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");
  fs::create_symlink("/proc/self/status", platforms_ / "STATUS.BIN");
  const auto before = Tree(platforms_);
  FsResult result = fs_->CopyFile(dir + "STATUS.BIN", dir + "PlatformCrib.BIN");
  EXPECT_EQ(result.reason, kGrewReason);
  EXPECT_EQ(Tree(platforms_), before);

  const std::string bytes = Pattern(3 * kMiB);
  WriteFile(platforms_ / "CAR_LOT.BIN", bytes);
  bool grown = false;
  fs_->SetCopyProgress([&](std::uint64_t) {
    if (!grown) {
      std::ofstream(platforms_ / "CAR_LOT.BIN", std::ios::binary | std::ios::app) << "more";
      grown = true;
    }
    return true;
  });
  result = fs_->CopyFileIfAbsent(dir + "CAR_LOT.BIN", dir + "b_CAR_LOT.BIN");
  EXPECT_TRUE(grown);
  EXPECT_EQ(result.reason, kGrewReason);
  EXPECT_FALSE(fs::exists(platforms_ / "b_CAR_LOT.BIN"));
  EXPECT_EQ(Names(platforms_), (std::set<std::string>{"CAR_LOT.BIN", "PlatformCrib.BIN",
                                                      "STATUS.BIN"}));
}

// A file or folder marked immutable or append-only (chattr +i, +a; only root
// may mark one) is told as such, not as a missing right, before anything is
// written.
TEST_F(LinuxFileSystemTest, ImmutableFilesAreToldAsSuch) {
  const std::string dir = kPlatforms;
  WriteFile(platforms_ / "PlatformCrib.BIN", "old");
  WriteFile(platforms_ / "CAR_LOT.BIN", "car lot");
  const auto mark = [](const fs::path& path, int flag) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = flag ? flags | flag : flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL),
                       ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) close(fd);
    return done;
  };
  if (!mark(platforms_ / "PlatformCrib.BIN", FS_IMMUTABLE_FL)) {
    GTEST_SKIP() << "no immutable mark here (it needs root and a file system that keeps it)";
  }
  const auto before = Tree(prefix_);
  const FsResult file = fs_->CopyFile(dir + "CAR_LOT.BIN", dir + "PlatformCrib.BIN");
  mark(platforms_ / "PlatformCrib.BIN", 0);
  EXPECT_EQ(file.error, FsError::kImmutable) << file.reason;
  EXPECT_EQ(file.kind, FileKind::kRegular);

  ASSERT_TRUE(mark(platforms_, FS_APPEND_FL));
  const FsResult folder = fs_->CopyFile(dir + "CAR_LOT.BIN", dir + "PlatformCrib.BIN");
  mark(platforms_, 0);
  EXPECT_EQ(folder.error, FsError::kImmutable) << folder.reason;
  EXPECT_EQ(folder.kind, FileKind::kFolder);
  EXPECT_EQ(Tree(prefix_), before);
}

// Why a folder refuses the write, as a user who is not root is told it: its
// owner by name (or by id where the password database has none), the
// player's own folder without the write bit, and nothing more known of a
// folder that the user may write; root, who may write in any folder of a
// writable mount, is told nothing more. The folder is named on the disk as
// it really is, past links. (The read-only mount is in the fault table.)
TEST_F(LinuxFileSystemTest, TellsWhyAFolderRefusesTheWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "the folders of other users need root to make";
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kNoName = 4242;  // no entry in the password database
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    uid_t as;  // the user who asks
    WriteRefusal::Why why;
    std::string owner_name, user;
  };
  using Why = WriteRefusal::Why;
  const Case cases[] = {
      {"another user's folder", 0, 0755, kNobody, Why::kOtherOwner, "root", "nobody"},
      {"a folder of a user with no name", kNoName, 0755, kNobody, Why::kOtherOwner, "", "nobody"},
      {"the user's own folder without the write bit", kNobody, 0555, kNobody, Why::kNoWriteMode,
       "", "nobody"},
      {"a folder the user may write", kNobody, 0755, kNobody, Why::kNotKnown, "", "nobody"},
      {"root, in another user's folder", kNobody, 0555, 0, Why::kNotKnown, "", "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / "folder";
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    fs::create_directory_symlink(folder, root_ / "link");
    // Asked in a child that runs as `as`, which sends the answer back.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      if (c.as != 0 && (setgid(c.as) != 0 || setuid(c.as) != 0)) _exit(1);
      LinuxFileSystem files(prefix_.string() + "/");
      const WriteRefusal r = files.WhyWriteRefused((root_ / "link").string() + "/");
      const std::string answer = std::to_string(static_cast<int>(r.system)) + "|" +
                                 std::to_string(static_cast<int>(r.why)) + "|" + r.owner + "|" +
                                 std::to_string(r.owner_id) + "|" + r.user + "|" +
                                 std::to_string(r.user_id) + "|" + r.disk_folder + "|" +
                                 r.mount_point;
      const bool sent = write(pipe_fds[1], answer.data(), answer.size()) ==
                        static_cast<ssize_t>(answer.size());
      _exit(sent ? 0 : 1);
    }
    close(pipe_fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string expected =
        std::to_string(static_cast<int>(WriteRefusal::System::kLinux)) + "|" +
        std::to_string(static_cast<int>(c.why)) + "|" + c.owner_name + "|" +
        (c.why == WriteRefusal::Why::kOtherOwner ? std::to_string(c.owner) : "-1") + "|" +
        c.user + "|" + std::to_string(c.as) + "|" + folder.string() + "|";
    EXPECT_EQ(answer, expected);
    fs::remove(root_ / "link");
    fs::remove(folder);
  }
}

}  // namespace
}  // namespace veltrask::files

namespace veltrask::files {
namespace {

// Files on the btrfs or the xfs of the test mounts (tests/reliability/mounts.sh),
// where a reflink makes a second file of the same blocks: SameBytes takes such
// files as equal without a read, and only those. A file whose blocks differ,
// or that holds bytes not yet written to its blocks, is compared by its bytes.
void CheckSharedBlocks(const fs::path& mount) {
  std::string pattern = (mount / "blocks-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string bytes = Pattern(2 * kMiB);
  const off_t half = static_cast<off_t>(bytes.size() / 2);
  const fs::path original = dir / "b_CAR_LOT.BIN";
  WriteFile(original, bytes);

  // Each makes the file `to` from the open original `from`.
  const auto clone = [](int from, int to) { return ioctl(to, FICLONE, from) == 0; };
  const auto put = [](int to, const std::string& data, off_t at) {
    return pwrite(to, data.data(), data.size(), at) == static_cast<ssize_t>(data.size());
  };
  const auto clone_half = [&](int from, int to) {
    file_clone_range range{};
    range.src_fd = from;
    range.src_length = static_cast<std::uint64_t>(half);
    return ioctl(to, FICLONERANGE, &range) == 0;
  };
  const struct {
    const char* name;
    std::function<bool(int from, int to)> make;
    bool same_blocks;
    bool same_bytes;
  } cases[] = {
      {"a reflink", clone, true, true},
      {"a reflink, a byte changed and not yet written out",
       [&](int from, int to) { return clone(from, to) && put(to, "x", 1000); }, false, false},
      {"a reflink, a byte changed and put back",
       [&](int from, int to) {
         return clone(from, to) && put(to, "x", 1000) && fsync(to) == 0 &&
                put(to, bytes.substr(1000, 1), 1000);
       },
       false, true},
      {"the same bytes written",
       [&](int, int to) { return put(to, bytes, 0); }, false, true},
      {"the first half a reflink, the second the same bytes written",
       [&](int from, int to) {
         return clone_half(from, to) && put(to, bytes.substr(static_cast<size_t>(half)), half);
       },
       false, true},
      {"the first half a reflink, the second other bytes",
       [&](int from, int to) {
         return clone_half(from, to) &&
                put(to, std::string(bytes.size() - static_cast<size_t>(half), 'y'), half);
       },
       false, false},
      {"a reflink and a byte more",
       [&](int from, int to) {
         return clone(from, to) && put(to, "x", static_cast<off_t>(bytes.size()));
       },
       false, false},
  };
  LinuxFileSystem files("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir / "PlatformCrib.BIN";
    {
      const int from = open(original.c_str(), O_RDONLY | O_CLOEXEC);
      const int to = open(copy.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(from, 0);
      ASSERT_GE(to, 0);
      ASSERT_TRUE(c.make(from, to)) << strerror(errno);
      close(from);
      close(to);
    }
    OpenedFile a, b;
    ASSERT_TRUE(files.OpenToRead(original.string(), &a).ok());
    ASSERT_TRUE(files.OpenToRead(copy.string(), &b).ok());
    EXPECT_EQ(a.reader->SameBlocksAs(*b.reader), c.same_blocks);
    bool same = !c.same_bytes;
    ASSERT_TRUE(files.SameBytes(original.string(), copy.string(), &same).ok());
    EXPECT_EQ(same, c.same_bytes);
  }

  // Compressed data: the address the extent map gives is that of the whole
  // compressed extent, whichever part of it a file refers to. Two files at
  // the same offsets referring to two halves of one such extent are not one.
  const fs::path packed = dir / "packed";
  fs::create_directory(packed);
  const int folder = open(packed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  int flags = FS_COMPR_FL;
  const bool compressing = ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
  close(folder);
  if (!compressing) {  // btrfs compresses; xfs does not
    std::error_code ec;
    fs::remove_all(dir, ec);
    return;
  }
  constexpr std::size_t kPart = 64 << 10;
  WriteFile(packed / "both", std::string(kPart, 'a') + std::string(kPart, 'b'));
  const int both = open((packed / "both").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(both, 0);
  ASSERT_EQ(fsync(both), 0);
  for (const auto& [name, offset] : {std::pair{"first", 0}, std::pair{"second", int{kPart}}}) {
    const int to = open((packed / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(to, 0);
    file_clone_range range{};
    range.src_fd = both;
    range.src_offset = static_cast<__u64>(offset);
    range.src_length = kPart;
    ASSERT_EQ(ioctl(to, FICLONERANGE, &range), 0) << strerror(errno);
    close(to);
  }
  close(both);
  OpenedFile a, b;
  ASSERT_TRUE(files.OpenToRead((packed / "first").string(), &a).ok());
  ASSERT_TRUE(files.OpenToRead((packed / "second").string(), &b).ok());
  EXPECT_FALSE(a.reader->SameBlocksAs(*b.reader));
  bool same = true;
  ASSERT_TRUE(files.SameBytes((packed / "first").string(), (packed / "second").string(), &same).ok());
  EXPECT_FALSE(same);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(SharedBlocks, OnlyOneSetOfBlocksIsTakenForTheSameBytes) {
  const char* mounts = std::getenv("VELTRASK_FAULT_MOUNTS");
  if (mounts == nullptr) GTEST_SKIP() << "VELTRASK_FAULT_MOUNTS is not set";
  if (const auto why = ReadFile(fs::path(mounts) / "not-mounted")) GTEST_SKIP() << *why;
  std::string missing;
  for (const char* type : {"btrfs", "xfs"}) {
    SCOPED_TRACE(type);
    if (const auto why = ReadFile(fs::path(mounts) / (std::string(type) + "-not-mounted"))) {
      missing += std::string(type) + ": " + *why;
      continue;
    }
    CheckSharedBlocks(fs::path(mounts) / type);
  }
  if (missing.size() > 0) GTEST_SKIP() << missing;
}

}  // namespace
}  // namespace veltrask::files
