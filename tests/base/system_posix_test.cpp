// The Linux build's environment: the home folder and the prefix it names, the
// folder names as they are compared, and reading a file of the player's,
// whatever stands at its name.
#include "base/system_posix.h"

#include "messages/kinds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace veltrask {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteFile;

TEST(NormalisedFolder, SlashesAsTheRestOfTheProgramComparesThem) {
  struct Case {
    const char* path;
    const char* normalised;
  };
  const Case cases[] = {
      {"/home/u", "/home/u"},       {"/home/u/", "/home/u"},  {"/home//u///", "/home/u"},
      {"/", "/"},                   {"///", "/"},             {"", ""},
      {"relative/x/", "relative/x"}, {"/a/./b/../c", "/a/./b/../c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NormalisedFolder(c.path), c.normalised);
  }
}

// A HOME with a trailing slash names the same ~/.wine as one without: the
// locator compares the default prefix with the launchers' ~/.wine.
TEST(DefaultWinePrefix, FromTheEnvironment) {
  struct Case {
    const char* wineprefix;  // nullptr: not set
    const char* home;
    const char* prefix;
    bool from_environment;
  };
  const Case cases[] = {
      {"/games/prefix", "/home/u", "/games/prefix", true},
      {"/games/prefix///", "/home/u", "/games/prefix", true},
      {"/", "/home/u", "/", true},
      {"", "/home/u", "/home/u/.wine", false},
      {nullptr, "/home/u", "/home/u/.wine", false},
      {nullptr, "/home/u/", "/home/u/.wine", false},
      {nullptr, "/home//u//", "/home/u/.wine", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wineprefix ? c.wineprefix : "(not set)") + ", HOME " + c.home);
    ScopedEnv prefix("WINEPREFIX", c.wineprefix);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultWinePrefix(), c.prefix);
    EXPECT_EQ(!WinePrefixFromEnvironment().empty(), c.from_environment);
  }
}

TEST(HomeFolder, FromThePasswordDatabaseWithoutHome) {
  ScopedEnv home("HOME", nullptr);
  EXPECT_FALSE(HomeFolder().empty());
  ScopedEnv empty("HOME", "");
  EXPECT_FALSE(HomeFolder().empty());
}

// What may stand at the name of a file the program reads from the home folder
// or a prefix: only a regular file within its bound is read, nothing blocks,
// and nothing larger than the bound is kept in memory.
// A folder on a drive that is not mounted is told as that, where the drive's
// mount point would be: what a player with an SD card out reads.
TEST(MissingOnTheWayTo, AMountPointThatIsNotThereIsADriveNotMounted) {
  struct Case {
    std::string path, missing;
    MissingOnTheWay::Why why;
  };
  TempFolder home;
  const std::vector<Case> cases = {
      {"/mnt/veltrask-no-card/Games/NFS", "/mnt/veltrask-no-card", MissingOnTheWay::Why::kNotMounted},
      {"/media/veltrask-no-card/NFS", "/media/veltrask-no-card", MissingOnTheWay::Why::kNotMounted},
      {"/run/media/mmcblk0p1/Games/NFS", "/run/media/mmcblk0p1", MissingOnTheWay::Why::kNotMounted},
      {"/run/media/deck/veltrask-no-card/NFS", "/run/media/deck/veltrask-no-card",
       MissingOnTheWay::Why::kNotMounted},
      {home.path().native() + "/gone/NFS", home.path().native() + "/gone",
       MissingOnTheWay::Why::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The folders a mount point lies in are the system's: where one is not
    // there, the case cannot be made here.
    const std::string above = fs::path(c.missing).parent_path().native();
    if (!fs::is_directory(above)) continue;
    const MissingOnTheWay missing = MissingOnTheWayTo(c.path);
    EXPECT_EQ(missing.why, c.why);
    EXPECT_EQ(missing.folder, c.missing);
  }
}

TEST(ReadRegularFile, WhateverStandsAtTheName) {
  TempFolder dir;
  const fs::path d = dir.path();
  WriteFile(d / "file", "text\n");
  WriteFile(d / "empty", "");
  WriteFile(d / "large", std::string(4097, 'x'));
  fs::create_directory(d / "folder");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);  // a read of it would wait for a writer
  fs::create_symlink(d / "file", d / "link");
  fs::create_symlink(d / "missing", d / "dangling");
  fs::create_symlink("/dev/zero", d / "zero");  // endless
  WriteFile(d / "unreadable", "secret");
  ASSERT_EQ(chmod((d / "unreadable").c_str(), 0), 0);
  const bool root = geteuid() == 0;  // root reads it all the same

  struct Case {
    const char* name;
    ReadFailure failure;
    const char* text;    // kNone: the text; otherwise what is said of it after "<path>: "
  };
  const Case cases[] = {
      {"file", ReadFailure::kNone, "text\n"},
      {"empty", ReadFailure::kNone, ""},
      {"link", ReadFailure::kNone, "text\n"},
      {"large", ReadFailure::kTooLarge, "larger than 4 KiB, passed over"},
      {"folder", ReadFailure::kNotRegular, "Is a directory"},
      {"fifo", ReadFailure::kNotRegular, "a FIFO (named pipe), not a regular file"},
      {"zero", ReadFailure::kNotRegular, "a device, not a regular file"},
      {"missing", ReadFailure::kMissing, "No such file or directory"},
      {"dangling", ReadFailure::kMissing, "No such file or directory"},
      {"file/below", ReadFailure::kMissing, "Not a directory"},
      {"unreadable", root ? ReadFailure::kNone : ReadFailure::kError,
       root ? "secret" : "Permission denied"},
  };
  // ReadRegularFileAt tells the same of each, by its name in the folder, in
  // one buffer that held a longer text before each read.
  const int folder = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string buffer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (d / c.name).native();
    const FileContents read = ReadRegularFile(path, 4096);
    buffer.assign(5000, '?');
    const FileContents read_at = ReadRegularFileAt(folder, c.name, 4096, buffer);
    EXPECT_EQ(read.failure, c.failure);
    EXPECT_EQ(read_at.failure, c.failure);
    EXPECT_EQ(read_at.text, "");
    if (c.failure == ReadFailure::kNone) {
      EXPECT_EQ(read.text, c.text);
      EXPECT_EQ(buffer, c.text);
    } else {
      EXPECT_EQ(messages::ReadProblemText(read.Problem(path)), path + ": " + c.text);
      EXPECT_EQ(messages::ReadProblemText(read_at.Problem(path)), path + ": " + c.text);
      EXPECT_EQ(buffer, "");
    }
  }
  EXPECT_TRUE(ReadRegularFile((d / "large").native(), 4097).ok());
  EXPECT_TRUE(ReadRegularFileAt(folder, "large", 4097, buffer).ok());
  EXPECT_EQ(buffer, std::string(4097, 'x'));
  close(folder);
  // A file whose size fstat does not know (0, as /proc's are) is read on to
  // its end.
  const FileContents cmdline = ReadRegularFile("/proc/self/cmdline", 1 << 20);
  ASSERT_TRUE(cmdline.ok());
  ASSERT_FALSE(cmdline.text.empty());
  EXPECT_TRUE(ReadRegularFileAt(AT_FDCWD, "/proc/self/cmdline", 1 << 20, buffer).ok());
  EXPECT_EQ(buffer, cmdline.text);
}

}  // namespace
}  // namespace veltrask
