// The launchers' prefixes, found in fixture homes laid out as each launcher
// lays out its files, and read as the locator reads them (the quick look, then
// the registry), in small files and in files that a real Wine wrote.
#include "locate/launchers_wine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "locate/places_wine.h"
#include "registry/registry.h"
#include "registry/registry_wine.h"
#include "tests/support/fake_registry.h"
#include "tests/support/temp_folder.h"

namespace veltrask::locate {
namespace {

namespace fs = std::filesystem;
using registry::kNotFound;
using registry::ReadResult;
using testing::CopyBootedPrefix;
using testing::ReadFile;
using testing::TempFolder;
using testing::WineTemplate;
using testing::WithoutGameKey;
using testing::WriteFile;

const std::string kRegHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
const std::string kNoGame = kRegHeader + "#arch=win64\n\n[Software\\\\Wine] 1700000000\n\"A\"=\"b\"\n";
const std::string kGame32 = "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted]"
                            " 1700000000\n\"Install Dir\"=\"C:\\\\Games\\\\NFS\\\\\"\n";

// A home folder of its own, removed again when the test ends.
class FakeHome {
 public:
  std::string home() const { return root_.path().native(); }
  // "~/x" and "x" are below the home folder.
  std::string Path(std::string rel) const {
    if (rel.compare(0, 2, "~/") == 0) rel.erase(0, 2);
    return (root_.path() / fs::u8path(rel)).native();
  }

  void File(const std::string& rel, const std::string& text) const { WriteFile(Path(rel), text); }
  // A prefix as Wine lays it out: system.reg beside drive_c (or dosdevices).
  void Prefix(const std::string& rel, const std::string& system_reg = kNoGame,
              const char* folder = "drive_c") const {
    fs::create_directories(fs::path(Path(rel)) / folder);
    File(rel + "/system.reg", system_reg);
  }
  void Link(const std::string& rel, const std::string& target) const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    fs::create_symlink(target, Path(rel));
  }

 private:
  TempFolder root_;
};

struct Expected {
  std::string launcher;
  std::string prefix;  // below the home folder
  std::string note;
};

std::string Describe(const std::vector<PrefixCandidate>& found) {
  std::string text;
  for (const PrefixCandidate& c : found) text += c.launcher + " | " + c.prefix + " | " + c.note + "\n";
  return text;
}

std::string Describe(const FakeHome& home, const std::vector<Expected>& expected) {
  std::vector<PrefixCandidate> candidates;
  for (const Expected& e : expected) candidates.push_back({e.launcher, home.Path(e.prefix), e.note});
  return Describe(candidates);
}

// --- Where each launcher keeps its prefixes -----------------------------------

struct Launcher {
  const char* name;
  std::function<void(const FakeHome&)> lay_out;
  std::vector<Expected> found;
};

const std::vector<Launcher>& Launchers() {
  static const std::vector<Launcher> launchers = {
      {"Wine",
       [](const FakeHome& h) { h.Prefix("~/.wine"); },
       {{"Wine", "~/.wine", ""}}},
      {"Lutris",
       [](const FakeHome& h) {
         // Lutris names each game's file after its slug and the time it was made;
         // PyYAML folds a long plain scalar over lines and double-quotes text
         // outside ASCII.
         h.File("~/.config/lutris/games/need-for-speed-most-wanted-1612345678.yml",
                "game:\n  exe: /x/speed.exe\n  prefix: ~/Games/need-for-speed-most-wanted\n"
                "name: ignored\nsystem: {}\nwine:\n  prefix: ~/not this one\n  version: lutris-7.2\n");
         h.File("~/.local/share/lutris/games/other-1700000000.yml",
                "game:\n  args: ''\n  prefix: \"$HOME/Lutris \\xE9t\\u00E9 \\\"q\\\"\" # a comment\n");
         h.File("~/.var/app/net.lutris.Lutris/config/lutris/games/flat.yml",
                "game:\n  prefix:\n    '${HOME}/Flatpak Lutris/it''s here'\n");
         h.File("~/.var/app/net.lutris.Lutris/data/lutris/games/folded.yml",
                "game:\n    prefix: " + h.Path("~/Lutris games/a long") +
                    "\n      name\n    working_dir: /x\n");
         h.File("~/.config/lutris/games/not-this-one.yml", "game:\n  exe: x\nprefix: ~/not this one\n");
         h.Prefix("~/Games/need-for-speed-most-wanted");
         h.Prefix("~/Lutris été \"q\"");
         h.Prefix("~/Flatpak Lutris/it's here");
         h.Prefix("~/Lutris games/a long name");
         h.Prefix("~/Games/another game", kNoGame, "dosdevices");
         h.Prefix("~/not this one");
         fs::create_directories(h.Path("~/Games/a game folder/drive_c"));  // no system.reg
       },
       {{"Lutris", "~/Games/need-for-speed-most-wanted", "need-for-speed-most-wanted"},
        {"Lutris", "~/Lutris été \"q\"", "other"},
        {"Lutris", "~/Flatpak Lutris/it's here", "flat"},
        {"Lutris", "~/Lutris games/a long name", "folded"},
        {"Lutris", "~/Games/another game", ""}}},
      {"Bottles",
       [](const FakeHome& h) {
         h.Prefix("~/.local/share/bottles/bottles/Gaming");
         h.Prefix("~/.var/app/com.usebottles.bottles/data/bottles/bottles/Flatpak");
         h.File("~/.local/share/bottles/data.yml",
                "custom_bottles_path: " + h.Path("~/More Bottles") + "\nnotifications: true\n");
         h.Prefix("~/More Bottles/B");
         h.Prefix("~/More Bottles/A");
       },
       {{"Bottles", "~/.local/share/bottles/bottles/Gaming", ""},
        {"Bottles", "~/.var/app/com.usebottles.bottles/data/bottles/bottles/Flatpak", ""},
        {"Bottles", "~/More Bottles/A", ""},
        {"Bottles", "~/More Bottles/B", ""}}},
      {"Steam",
       [](const FakeHome& h) {
         // ~/.steam/steam links to the root library; the list names the root too.
         h.Prefix("~/.local/share/Steam/steamapps/compatdata/3000/pfx");
         fs::create_directories(h.Path("~/.local/share/Steam/steamapps/compatdata/0"));
         h.Link("~/.steam/steam", h.Path("~/.local/share/Steam"));
         std::string second = h.Path("~/Second \"Library\"\\x");
         std::string escaped;
         for (char c : second) escaped += c == '\\' || c == '"' ? std::string{'\\', c} : std::string{c};
         h.File("~/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                    h.Path("~/.local/share/Steam") +
                    "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"3000\"\t\t\"1\"\n"
                    "\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"label\"\t\t\"path\"\n\t\t\"path\"\t\t\"" +
                    escaped + "\"\n\t}\n}\n");
         h.Prefix("~/Second \"Library\"\\x/steamapps/compatdata/2002/pfx");
         h.Prefix("~/Second \"Library\"\\x/steamapps/compatdata/1001/pfx");
         h.Prefix("~/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7/pfx");
       },
       {{"Steam", "~/.steam/steam/steamapps/compatdata/3000/pfx", "app 3000"},
        {"Steam", "~/Second \"Library\"\\x/steamapps/compatdata/1001/pfx", "app 1001"},
        {"Steam", "~/Second \"Library\"\\x/steamapps/compatdata/2002/pfx", "app 2002"},
        {"Steam", "~/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7/pfx",
         "app 7"}}},
      {"Heroic",
       [](const FakeHome& h) {
         h.Prefix("~/Games/Heroic/Prefixes/default/Game One");
         h.Prefix("~/Games/Heroic/Prefixes/default/Proton Game/pfx");
         h.Prefix("~/Games/Heroic/Prefixes/Old Game");
         h.File("~/.config/heroic/GamesConfig/abc123.json",
                "{\n  \"abc123\": {\n    \"autoInstallDxvk\": true,\n    \"winePrefix\": \"" +
                    h.Path("~/Heroic") + "\\/caf\\u00e9 \\ud83c\\udfc1\",\n    \"wineVersion\": "
                    "{\"bin\": \"/x\", \"name\": \"winePrefix\", \"type\": \"wine\"}\n  },\n"
                    "  \"version\": \"v0\",\n  \"explicit\": true\n}\n");
         h.Prefix("~/Heroic/café 🏁");
         h.File("~/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/def456.json",
                "{\"def456\": {\"winePrefix\": \"~/Games/Heroic/Prefixes/default/Game One\"}}");
       },
       {{"Heroic", "~/Games/Heroic/Prefixes/Old Game", ""},
        {"Heroic", "~/Games/Heroic/Prefixes/default/Game One", "def456"},
        {"Heroic", "~/Games/Heroic/Prefixes/default/Proton Game/pfx", ""},
        {"Heroic", "~/Heroic/café 🏁", "abc123"}}},
      {"PlayOnLinux",
       [](const FakeHome& h) {
         h.Prefix("~/.PlayOnLinux/wineprefix/NFS");
         h.Prefix("~/.PlayOnLinux/wineprefix/Another");
       },
       {{"PlayOnLinux", "~/.PlayOnLinux/wineprefix/Another", ""},
        {"PlayOnLinux", "~/.PlayOnLinux/wineprefix/NFS", ""}}},
  };
  return launchers;
}

TEST(LauncherPrefixes, EachLauncherAsItLaysThemOut) {
  for (const Launcher& launcher : Launchers()) {
    SCOPED_TRACE(launcher.name);
    FakeHome home;
    launcher.lay_out(home);
    EXPECT_EQ(Describe(FindLauncherPrefixes(home.home())), Describe(home, launcher.found));
  }
}

TEST(LauncherPrefixes, AllLaunchersInTheirOrderEachPrefixOnce) {
  FakeHome home;
  std::vector<Expected> expected;
  for (const Launcher& launcher : Launchers()) {
    launcher.lay_out(home);
    expected.insert(expected.end(), launcher.found.begin(), launcher.found.end());
  }
  // The same folders reached from another launcher's files stay with the first.
  home.File("~/.config/heroic/GamesConfig/zzz.json",
            "{\"zzz\": {\"winePrefix\": \"" + home.Path("~/.wine") + "/\"}}");
  home.Link("~/.PlayOnLinux/wineprefix/Linked", home.Path("~/Games/another game"));
  EXPECT_EQ(Describe(FindLauncherPrefixes(home.home())), Describe(home, expected));
}

TEST(LauncherPrefixes, MalformedFilesAndLinkLoopsArePassedOver) {
  FakeHome home;
  const std::string lutris = "~/.config/lutris/games/";
  home.Prefix("~/Games/good");
  home.Prefix("~/elsewhere/prefix");
  const std::string elsewhere = home.Path("~/elsewhere/prefix");
  // Lutris files that give nothing; the good one after them still counts.
  home.File(lutris + "a-binary.yml", std::string(1, '\0') + "\xff\xfe[{\x01\n\x80 prefix:" + elsewhere);
  home.File(lutris + "b-unterminated.yml", "game:\n  prefix: \"" + elsewhere + "\n");
  home.File(lutris + "c-bad-escape.yml", "game:\n  prefix: \"" + elsewhere + "\\q\"\n");
  home.File(lutris + "d-null.yml", "game:\n  prefix: ~\n");
  home.File(lutris + "e-block.yml", "game:\n  prefix: |\n    " + elsewhere + "\n");
  home.File(lutris + "f-relative.yml", "game:\n  prefix: elsewhere/prefix\n");
  home.File(lutris + "g-tabs.yml", "game:\n\tprefix: " + elsewhere + "\n");
  home.File(lutris + "h-empty.yml", "");
  home.File(lutris + "i-deeper.yml", "game:\n  exe: x\n  options:\n    prefix: " + elsewhere + "\n");
  fs::create_directories(home.Path(lutris + "j-folder.yml"));
  ASSERT_EQ(mkfifo(home.Path(lutris + "k-fifo.yml").c_str(), 0600), 0);  // would block a read
  home.File(lutris + "z-good-1.yml", "game:\n  prefix: " + home.Path("~/Games/good") + "\n");
  // Files of the other launchers that give nothing.
  home.File("~/.local/share/bottles/data.yml", "custom_bottles_path: [" + elsewhere + "\n");
  home.File("~/.local/share/Steam/steamapps/libraryfolders.vdf",
            "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + home.Path("~/lib") + "\"\n");
  home.Prefix("~/lib/steamapps/compatdata/1/pfx");
  home.File("~/.steam/steam/steamapps/libraryfolders.vdf", "\"path\" \"" + home.Path("~/lib"));
  home.File("~/.config/heroic/GamesConfig/a.json", "{\"a\": {\"winePrefix\": \"" + elsewhere + "\"}");
  home.File("~/.config/heroic/GamesConfig/b.json", "{\"winePrefix\": \"" + elsewhere + "\\x\"}");
  home.File("~/.config/heroic/GamesConfig/c.json", "{\"winePrefix\": 7, \"x\": \"" + elsewhere + "\"}");
  home.File("~/.config/heroic/GamesConfig/d.json", "{\"winePrefix\": \"" + elsewhere + "]");
  // Folders that are not prefixes.
  home.File("~/Games/no-drive/system.reg", kNoGame);
  fs::create_directories(home.Path("~/Games/reg-folder/system.reg"));
  fs::create_directories(home.Path("~/Games/reg-folder/drive_c"));
  // Link loops: to itself, to each other, to a folder above.
  home.Link("~/Games/self", home.Path("~/Games/self"));
  home.Link("~/.wine", home.Path("~/.wine2"));
  home.Link("~/.wine2", home.Path("~/.wine"));
  home.Link("~/Games/up", "..");
  home.Link("~/Games/Heroic/Prefixes/cycle", "..");
  home.Link("~/.PlayOnLinux/wineprefix/loop", home.Path("~/.PlayOnLinux/wineprefix/loop"));
  home.File("~/.config/heroic/GamesConfig/e.json",
            "{\"e\": {\"winePrefix\": \"" + home.Path("~/Games/self") + "\"}}");

  EXPECT_EQ(Describe(FindLauncherPrefixes(home.home())),
            Describe(home, {{"Lutris", "~/Games/good", "z-good"}}));
}

// --- The prefixes read as the locator reads them ---------------------------------

const std::string kWin64Header = kRegHeader + "#arch=win64\n\n";
// A 64-bit prefix has keys in Wow6432Node from the start.
const std::string kWin64Keys = kWin64Header + "[Software\\\\Wow6432Node\\\\Wine] 1700000000\n\"A\"=\"b\"\n";

// A prefix that may hold the game's key, with what the reader read from it.
struct PrefixGameFolder {
  PrefixCandidate candidate;
  // "Install Dir" of the game's key as Registry::ReadStringValue reads it over
  // a WineRegistry on the prefix (the 32-bit view).
  ReadResult install_dir;
};

// Whether WineRegistry finds the key in the 32-bit view.
bool WineRegistryFinds(const std::string& prefix) {
  registry::WineRegistry access(prefix);
  registry::KeyHandle key = 0;
  if (access.OpenKey(registry::kLocalMachine, testing::kGameSubkey, &key) != registry::kSuccess) {
    return false;
  }
  access.CloseKey(key);
  return true;
}

// The candidates whose system.reg may name the key, each with its "Install Dir".
std::vector<PrefixGameFolder> ReadGameFolders(const std::vector<PrefixCandidate>& candidates) {
  std::vector<PrefixGameFolder> folders;
  for (const PrefixCandidate& candidate : candidates) {
    if (!SystemRegMayNameGameKey(candidate.prefix + "/system.reg")) continue;
    registry::WineRegistry access(candidate.prefix);
    registry::Registry reader(access, [](const std::string&) {});
    folders.push_back(
        {candidate, reader.ReadStringValue(game::kGameKeyPath, game::kInstallDirValue)});
  }
  return folders;
}

TEST(ReadGameFolders, ReadsThePrefixesThatMayHoldTheKey) {
  FakeHome home;
  home.Prefix("~/.wine");
  home.Prefix("~/Games/nfs", kWin64Header + kGame32);
  home.Prefix("~/Games/only64", kWin64Keys +
                                    "[Software\\\\EA GAMES\\\\Need for Speed Most Wanted] 1\n"
                                    "\"Install Dir\"=\"C:\\\\64\\\\\"\n");
  home.Prefix("~/Games/no-value", kWin64Header +
                                      "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most "
                                      "Wanted] 1\n\"Other\"=\"x\"\n");
  home.Prefix("~/Games/not-a-registry", "REGEDIT4\n" + kGame32);
  const std::vector<PrefixGameFolder> folders =
      ReadGameFolders(FindLauncherPrefixes(home.home()));
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].candidate.prefix, home.Path("~/Games/nfs"));
  EXPECT_EQ(folders[0].candidate.launcher, "Lutris");
  EXPECT_EQ(folders[0].install_dir.text, "C:\\Games\\NFS\\");
  EXPECT_EQ(folders[1].candidate.prefix, home.Path("~/Games/no-value"));
  EXPECT_EQ(folders[1].install_dir.kind, ReadResult::Kind::kFailed);
  EXPECT_EQ(folders[1].install_dir.status, kNotFound);
  EXPECT_EQ(folders[2].candidate.prefix, home.Path("~/Games/only64"));
  EXPECT_EQ(folders[2].install_dir.status, kNotFound);  // only the other view has it
}

// --- Prefixes that a real Wine wrote -----------------------------------------

TEST(RealWinePrefixes, KeysThatRegAddWrote) {
  const fs::path from = WineTemplate();
  if (from.empty()) GTEST_SKIP() << "VELTRASK_WINE_TEMPLATE names no booted Wine prefix";
  ASSERT_TRUE(fs::exists(from / "system.reg")) << "not a booted prefix: " << from;
  FakeHome home;
  const fs::path view32 = home.Path("~/Games/nfs");
  const fs::path view64 = home.Path("~/.local/share/Steam/steamapps/compatdata/5000/pfx");
  CopyBootedPrefix(from, home.Path("~/.wine"));
  CopyBootedPrefix(from, view32);
  CopyBootedPrefix(from, view64);
  const auto reg_add = [](const fs::path& prefix, const std::string& key, const std::string& view) {
    return "(WINEPREFIX='" + prefix.native() + "' WINEDEBUG=-all wine reg add 'HKLM\\Software\\" +
           key + "' /v 'Install Dir' /d 'C:\\Games\\NFS MW' /f " + view +
           " && WINEPREFIX='" + prefix.native() + "' wineserver -w) >/dev/null 2>&1";
  };
  // Both prefixes at once, each with its own wineserver, which saves the file
  // as it exits.
  const std::string both = reg_add(view32, "EA GAMES\\Need for Speed Most Wanted", "/reg:32") +
                           " & " +
                           reg_add(view64, "ea games\\NEED FOR SPEED MOST WANTED", "/reg:64") +
                           " & wait";
  ASSERT_EQ(std::system(both.c_str()), 0);
  const bool win64 = ReadFile(view32 / "system.reg").find("\n#arch=win64\n") != std::string::npos;
  ASSERT_NE(ReadFile(view32 / "system.reg").find("Need for Speed Most Wanted"), std::string::npos);

  EXPECT_FALSE(SystemRegMayNameGameKey(home.Path("~/.wine/system.reg")));  // as Wine booted it
  EXPECT_TRUE(SystemRegMayNameGameKey(view32 / "system.reg"));
  EXPECT_TRUE(SystemRegMayNameGameKey(view64 / "system.reg"));
  EXPECT_TRUE(WineRegistryFinds(view32));

  const std::vector<PrefixGameFolder> folders = ReadGameFolders(FindLauncherPrefixes(home.home()));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].candidate.launcher, "Lutris");
  EXPECT_EQ(folders[0].install_dir.text, "C:\\Games\\NFS MW");
  EXPECT_EQ(folders[1].candidate.launcher, "Steam");
  if (win64) {  // a 32-bit program does not see what /reg:64 wrote
    EXPECT_EQ(folders[1].install_dir.status, kNotFound);
  } else {
    EXPECT_EQ(folders[1].install_dir.text, "C:\\Games\\NFS MW");
  }
}

// Twenty prefixes with the registry a booted Wine wrote (megabytes each), two
// of them with the game's key; the times go to the test's output.
TEST(RealWinePrefixes, TwentyPrefixesAreFoundQuickly) {
  const fs::path from = WineTemplate();
  if (from.empty()) GTEST_SKIP() << "VELTRASK_WINE_TEMPLATE names no booted Wine prefix";
  ASSERT_TRUE(fs::exists(from / "system.reg")) << "not a booted prefix: " << from;
  FakeHome home;
  const std::string booted = WithoutGameKey(ReadFile(from / "system.reg"));
  const std::string with_game = booted + "\n" + kGame32;
  std::vector<std::string> files;
  const char* places[] = {"~/Games/game-", "~/.local/share/bottles/bottles/b",
                          "~/.local/share/Steam/steamapps/compatdata/10", "~/Games/Heroic/Prefixes/default/h",
                          "~/.PlayOnLinux/wineprefix/p"};
  for (int i = 0; i < 20; ++i) {
    const std::string prefix = places[i % 5] + std::to_string(i) + (i % 5 == 2 ? "/pfx" : "");
    home.Prefix(prefix, i == 7 || i == 13 ? with_game : booted);
    files.push_back(home.Path(prefix + "/system.reg"));
  }
  using ms = std::chrono::duration<double, std::milli>;
  const auto discover = [&] {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<PrefixCandidate> candidates = FindLauncherPrefixes(home.home());
    const auto listed = std::chrono::steady_clock::now();
    const std::vector<PrefixGameFolder> folders = ReadGameFolders(candidates);
    const auto read = std::chrono::steady_clock::now();
    EXPECT_EQ(candidates.size(), 20u);
    EXPECT_EQ(folders.size(), 2u);
    for (const PrefixGameFolder& folder : folders) EXPECT_EQ(folder.install_dir.text, "C:\\Games\\NFS\\");
    return std::to_string(ms(listed - start).count()) + " ms to list, " +
           std::to_string(ms(read - listed).count()) + " ms to look into all and read two";
  };
  const auto look = [&] {
    const auto start = std::chrono::steady_clock::now();
    int may = 0;
    for (const std::string& file : files) may += SystemRegMayNameGameKey(file);
    EXPECT_EQ(may, 2);
    return std::to_string(ms(std::chrono::steady_clock::now() - start).count()) +
           " ms for the quick look alone";
  };
  // Out of the page cache first, as after a reboot (on file systems that honour it).
  for (const std::string& file : files) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  const std::string cold = discover();
  const std::string warm = discover();
  const std::string quick = look();
  std::cout << "20 prefixes of " << booted.size() / 1024 << " KiB, 2 with the key: cold " << cold
            << "; warm " << warm << "; warm " << quick << "\n";
}

}  // namespace
}  // namespace veltrask::locate
