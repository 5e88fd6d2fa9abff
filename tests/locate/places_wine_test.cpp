// Where the locator looks on Linux: the two views of a prefix's registry, the
// file that keeps the folder chosen by hand, and where that file is.
#include "locate/places_wine.h"

#include "messages/kinds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>

#include "registry/registry.h"
#include "tests/support/fake_registry.h"
#include "tests/support/temp_folder.h"

namespace veltrask::locate {
namespace {

namespace fs = std::filesystem;
using View = RegistryViews::View;

constexpr registry::RootKey kHklm = registry::kLocalMachine;

// googletest builds a new fixture object for each test, so no test sees the files of another. The
// suites below are aliases of this one class, which gives each its own name in the test output.
class TempDir : public ::testing::Test {
 protected:
  void Write(const fs::path& file, const std::string& text) { testing::WriteFile(file, text); }
  testing::TempFolder folder_;
  // Initialised from folder_, so it has to stay declared after it: members are built in the order
  // of declaration.
  const fs::path root_ = folder_.path();
};

using WinePlacesTest = TempDir;

// Which view opens the game's key, in a 64-bit prefix with the key in
// Wow6432Node (a 32-bit installer), in one with the key without it (a 64-bit
// registry editor), and in a 32-bit prefix, which has no other view.
TEST_F(WinePlacesTest, OpensTheKeyInEachView) {
  struct Case {
    const char* name;
    const char* arch;
    const char* key;
    // What is expected of the prefix: the key opens through k32, it opens through kOther, and Open
    // gives an access for kOther at all.
    bool in32, in_other, has_other;
  };
  // Wine makes Wow6432Node in every 64-bit prefix.
  const char* kWin64 = "#arch=win64\n\n[Software\\\\Wow6432Node\\\\Microsoft] 1\n";
  // The backslashes are still doubled once C++ has read these literals, because the registry file
  // escapes them. The first row thus writes the line [Software\\Wow6432Node\\EA GAMES\\Need for
  // Speed Most Wanted] 1.
  const Case cases[] = {
      {"64-bit prefix, 32-bit installer", kWin64, "Software\\\\Wow6432Node\\\\", true, false,
       true},
      {"64-bit prefix, 64-bit registry editor", kWin64, "Software\\\\", false, true, true},
      {"32-bit prefix", "#arch=win32\n", "Software\\\\", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path prefix = root_ / c.name;
    Write(prefix / "system.reg", std::string("WINE REGISTRY Version 2\n\n") + c.arch + "\n[" +
                                     c.key + "EA GAMES\\\\Need for Speed Most Wanted] 1\n"
                                     "\"Install Dir\"=\"C:\\\\Games\\\\NFS\\\\\"\n");
    WinePlaces places;
    // Tells only whether the key opens. An opened key is closed again at once, so no handle is
    // held from one check to the next.
    const auto opens = [&](registry::RegistryAccess* access) {
      registry::KeyHandle key = 0;
      if (access->OpenKey(kHklm, testing::kGameSubkey, &key) != 0) {
        return false;
      }
      access->CloseKey(key);
      return true;
    };
    EXPECT_EQ(opens(places.Open(prefix, View::k32)), c.in32);
    registry::RegistryAccess* other = places.Open(prefix, View::kOther);
    // Null is the right answer for the 32-bit prefix, hence the test of the pointer before it is
    // used. The ASSERT ends the test if a 64-bit prefix gives null.
    ASSERT_EQ(other != nullptr, c.has_other);
    if (other) {
      EXPECT_EQ(opens(other), c.in_other);
    }
    // Asked of the same WinePlaces after kOther, so a view left over from the call before would
    // show here: in the first two rows the two views give opposite answers.
    EXPECT_EQ(opens(places.Open(prefix, View::k32)), c.in32) << "the 32-bit view again";
  }
}

TEST_F(WinePlacesTest, PickerPathIsTheDiskPath) {
  fs::create_directories(root_ / "pfx/dosdevices");
  fs::create_directories(root_ / "pfx/drive_c/Games/NFS");
  // The target of a symbolic link is resolved from the folder that holds the link, so ../drive_c
  // leads from pfx/dosdevices to pfx/drive_c.
  fs::create_symlink("../drive_c", root_ / "pfx/dosdevices/c:");
  WinePlaces places;
  // The folder is given in lower case and comes back as Games/NFS, the spelling on disk, which a
  // case-sensitive file system needs. The path goes through the c: link and keeps its closing
  // slash.
  EXPECT_EQ(places.PickerPath({(root_ / "pfx").string(), "C:\\games\\nfs\\"}),
            (root_ / "pfx/dosdevices/c:/Games/NFS/").string());
  EXPECT_EQ(places.PickerPath({"", "/home/p/NFS"}), "/home/p/NFS");
  EXPECT_EQ(places.PickerPath({"", "C:\\Games"}), "") << "no prefix, no drives";
}

using ConfigFileMemoryTest = TempDir;

TEST_F(ConfigFileMemoryTest, KeepsTheFolderAndItsPrefix) {
  // Neither config nor config/veltrask exists yet, so the first Save has to make both.
  const std::string path = (root_ / "config/veltrask/veltrask.conf").string();
  ConfigFileMemory memory(path);
  EXPECT_FALSE(memory.Load().has_value()) << "no file yet";

  EXPECT_EQ(memory.Save({"/home/p/Games/nfs", "C:\\Games\\Need for Speed \xc3\xb1\\"}), "");
  // A second object on the same path, so the values can only come from the file and not from what
  // the first one remembers.
  auto loaded = ConfigFileMemory(path).Load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->folder, "C:\\Games\\Need for Speed \xc3\xb1\\");
  EXPECT_EQ(loaded->prefix, "/home/p/Games/nfs");

  // Saved over an entry that had a prefix. The old prefix must go too, or the disk folder would be
  // read as one inside that prefix.
  EXPECT_EQ(memory.Save({"", "/home/p/NFS"}), "");
  loaded = memory.Load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->folder, "/home/p/NFS");
  EXPECT_EQ(loaded->prefix, "") << "a folder of the disk has no prefix";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(root_ / "config/veltrask")) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "veltrask.conf") << "no temporary file is left";
  }
  EXPECT_EQ(files, 1);

  // The file holds one entry a line, so the text after the line break would be read as a line of
  // its own and the folder would come back cut to /home/p/two.
  EXPECT_NE(memory.Save({"", "/home/p/two\nlines"}), "");
  EXPECT_EQ(memory.Load()->folder, "/home/p/NFS") << "a refused save leaves the file as it was";
}

// What may stand in the file: what Load reads from it, and what Unreadable
// tells of a file that is there but not read. Nothing blocks or grows.
TEST_F(ConfigFileMemoryTest, ReadsOnlyATextFileWithinItsBound) {
  const std::string path = (root_ / "veltrask.conf").string();
  struct Case {
    const char* name;
    std::function<void()> lay_out;
    const char* folder;      // nullptr: no entry
    const char* prefix;
    std::string unreadable;  // after "<path>: "
  };
  // Built from a count, since a plain "\0" literal would end at its first character and give an
  // empty string.
  const std::string nul(1, '\0');
  // A value runs from the first = to the end of the line, so folder=/b=c gives /b=c. The
  // byte-order mark is a literal of its own because the f of folder would otherwise count as a hex
  // digit of \xBF. The last row is 8 bytes past the bound: the length of "folder=/".
  const Case cases[] = {
      {"LF", [&] { Write(path, "# a comment\nfolder=/home/p/NFS\nprefix=/home/p/.wine\n"); },
       "/home/p/NFS", "/home/p/.wine", ""},
      {"CRLF", [&] { Write(path, "folder=/home/p/NFS\r\nprefix=/home/p/.wine\r\n"); },
       "/home/p/NFS", "/home/p/.wine", ""},
      {"a UTF-8 byte-order mark", [&] { Write(path, "\xEF\xBB\xBF" "folder=/home/p/NFS\r\n"); },
       "/home/p/NFS", "", ""},
      {"no last line end, later line wins", [&] { Write(path, "folder=/a\nfolder=/b=c"); },
       "/b=c", "", ""},
      {"no folder", [&] { Write(path, "prefix=/home/p/.wine\nfolder\nfolder=\n"); },
       nullptr, nullptr, ""},
      {"missing", [] {}, nullptr, nullptr, ""},
      {"a NUL", [&] { Write(path, "folder=/ho" + nul + "me/p/NFS\n"); }, nullptr, nullptr,
       "not a text file (it holds a NUL byte)"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, nullptr, nullptr,
       "a FIFO (named pipe), not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, nullptr, nullptr,
       "a device, not a regular file"},
      {"a folder", [&] { fs::create_directory(path); }, nullptr, nullptr, "Is a directory"},
      {"past the bound", [&] { Write(path, "folder=/" + std::string(kConfigFileBound, 'x')); },
       nullptr, nullptr, "larger than 64 KiB, passed over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before may have left a file, a FIFO, a link or a folder here. remove_all takes each
    // of them, removes a link and not its target, and accepts a path where nothing exists.
    fs::remove_all(path);
    c.lay_out();
    ConfigFileMemory memory(path);
    const std::optional<Place> entry = memory.Load();
    ASSERT_EQ(entry.has_value(), c.folder != nullptr);
    if (entry) {
      EXPECT_EQ(entry->folder, c.folder);
      EXPECT_EQ(entry->prefix, c.prefix);
    }
    const std::optional<ReadProblem> unreadable = memory.Unreadable();
    // A missing file and one without a folder entry both load as nothing, yet neither is a problem
    // to report: the expected text is then empty, without the path before it.
    EXPECT_EQ(unreadable ? messages::ReadProblemText(*unreadable) : "",
              c.unreadable.empty() ? "" : path + ": " + c.unreadable);
  }
  // Load takes a carriage return at the end of a line as part of a CRLF, as the second row shows,
  // so this folder would come back as /home/p/NFS. Save refuses it instead.
  EXPECT_NE(ConfigFileMemory(path).Save({"", "/home/p/NFS\r"}), "") << "a read would drop it";
}

// A file where a folder of the path should be: the reason names the system's
// text and the folder.
TEST_F(ConfigFileMemoryTest, AFolderThatCannotBeMadeIsTold) {
  // The file takes the name of the first folder to be made, so config/veltrask cannot be created
  // below it. That folder is the one the reason names, not config.
  Write(root_ / "config", "a file");
  ConfigFileMemory memory((root_ / "config/veltrask/veltrask.conf").string());
  EXPECT_EQ(memory.Save({"", "/home/p/NFS"}),
            "Not a directory (" + (root_ / "config/veltrask").string() + ")");
}

TEST(ConfigFilePath, FollowsXdgConfigHome) {
  const char* saved = getenv("XDG_CONFIG_HOME");
  // Copied before the first setenv, which may change or free the text that getenv points to.
  // Afterwards saved only serves to tell whether the variable was set.
  const std::string before = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(ConfigFilePath("/home/p"), "/x/config/veltrask/veltrask.conf");
  // The XDG rules ask for an absolute path, so a relative one counts as not set and the folder
  // falls back to .config in the home folder.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(ConfigFilePath("/home/p"), "/home/p/.config/veltrask/veltrask.conf");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigFilePath("/home/p"), "/home/p/.config/veltrask/veltrask.conf");
  // The environment belongs to the whole process, so later tests would see the change. If the
  // variable was not set before, the unsetenv above has already restored that.
  if (saved) setenv("XDG_CONFIG_HOME", before.c_str(), 1);
}

}  // namespace
}  // namespace veltrask::locate
