// The launchers' prefixes, found in fixture homes laid out as each launcher
// lays out its files, and read as the locator reads them (the quick look, then
// the registry), in small files and in files that a real Wine wrote.
#include "locate/launchers_wine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "base/path.h"
#include "base/system_posix.h"
#include "locate/places_wine.h"
#include "messages/kinds.h"
#include "messages/not_found.h"
#include "registry/registry.h"
#include "registry/registry_wine.h"
#include "tests/support/fake_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_folder.h"

namespace veltrask::locate {
namespace {

// A comment that names the game's exe: a Lutris settings file that does not
// name it is not parsed (the quick look), so a fixture that is about the file's
// other fields ends with this one.
const std::string kNamesExe = "# speed.exe\n";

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
// A well-formed 64-bit registry without the game's key. It is the default of Prefix(), so a
// fixture holds the game only where a test asks for it.
const std::string kNoGame = kRegHeader + "#arch=win64\n\n[Software\\\\Wine] 1700000000\n\"A\"=\"b\"\n";
// A section without the header, so it can follow kRegHeader, kWin64Header or the text of a real
// system.reg. Put after any other first line it must not count, which ReadGameFolders checks with
// REGEDIT4.
const std::string kGame32 = "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted]"
                            " 1700000000\n\"Install Dir\"=\"C:\\\\Games\\\\NFS\\\\\"\n";

// A home folder of its own, removed again when the test ends.
class FakeHome {
 public:
  std::string home() const { return root_.path().native(); }
  // "~/x" and "x" are below the home folder.
  std::string Path(std::string rel) const {
    // Both spellings give the same path, so "~/.wine" and ".wine" land in one place. An absolute
    // argument must not be passed: the slash operator of fs::path drops the left side for it, and
    // the result would leave the fixture home.
    if (rel.compare(0, 2, "~/") == 0) rel.erase(0, 2);
    // u8path reads the bytes as UTF-8, which fixture names such as "Lutris été" need.
    return (root_.path() / fs::u8path(rel)).native();
  }

  void File(const std::string& rel, const std::string& text) const { WriteFile(Path(rel), text); }
  // A prefix as Wine lays it out: system.reg beside drive_c (or dosdevices).
  void Prefix(const std::string& rel, const std::string& system_reg = kNoGame,
              const char* folder = "drive_c") const {
    // The folder and system.reg together are what make a prefix here. Tests that lay out just one
    // of the two expect it to be passed over.
    fs::create_directories(fs::path(Path(rel)) / folder);
    File(rel + "/system.reg", system_reg);
  }
  // The target is stored as given and need not exist, which allows loops and dangling links. A
  // relative target is resolved from the link's own folder: "../drive_c" at dosdevices/c: leads to
  // the drive_c beside dosdevices. An existing entry at `rel` makes create_symlink throw, so it
  // has to be removed first.
  void Link(const std::string& rel, const std::string& target) const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    fs::create_symlink(target, Path(rel));
  }

 private:
  TempFolder root_;
};

// Paths stay relative to the home because each FakeHome has another root. Describe() adds the root
// when the comparison is made.
struct Expected {
  std::string launcher;
  std::string prefix;  // below the home folder
  std::string note;
};

// One line per candidate, in the order found, so a single string comparison checks launcher, path,
// note, count and order, and a failure prints the whole list. Nothing found gives an empty string.
std::string Describe(const std::vector<PrefixCandidate>& found) {
  std::string text;
  for (const PrefixCandidate& c : found) text += c.launcher + " | " + c.prefix + " | " + c.note + "\n";
  return text;
}

// Turns the expected entries into candidates of this home and uses the same formatter as the real
// result, so both sides of a comparison can differ in content but not in layout.
std::string Describe(const FakeHome& home, const std::vector<Expected>& expected) {
  std::vector<PrefixCandidate> candidates;
  for (const Expected& e : expected) candidates.push_back({e.launcher, home.Path(e.prefix), e.note});
  return Describe(candidates);
}

// --- Where each launcher keeps its prefixes -----------------------------------

struct Launcher {
  const char* name;
  std::function<void(const FakeHome&)> lay_out;
  // In the order the search must return them, since Describe() keeps the order.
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
                "game:\n  args: ''\n  prefix: \"$HOME/Lutris \\xE9t\\u00E9 \\\"q\\\"\" # a comment\n" +
                    kNamesExe);
         h.File("~/.var/app/net.lutris.Lutris/config/lutris/games/flat.yml",
                "game:\n  prefix:\n    '${HOME}/Flatpak Lutris/it''s here'\n" + kNamesExe);
         h.File("~/.var/app/net.lutris.Lutris/data/lutris/games/folded.yml",
                "game:\n    prefix: " + h.Path("~/Lutris games/a long") +
                    "\n      name\n    working_dir: /x\n" + kNamesExe);
         h.File("~/.config/lutris/games/not-this-one.yml", "game:\n  exe: x\nprefix: ~/not this one\n");
         // Another game's file, which does not name speed.exe: not parsed, its
         // prefix not listed.
         h.File("~/.config/lutris/games/another-game.yml",
                "game:\n  exe: game.exe\n  prefix: ~/Another game prefix\n");
         h.Prefix("~/Another game prefix");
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

// Each launcher gets a fresh home, so a prefix it finds cannot come from another launcher's files.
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
  // The link has a path of its own but leads to a prefix that Lutris was given first, so comparing
  // paths as text would not be enough to see that they are one.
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
  home.File(lutris + "a-binary.yml", std::string(1, '\0') + "\xff\xfe[{\x01\n\x80 prefix:" + elsewhere + kNamesExe);
  home.File(lutris + "b-unterminated.yml", "game:\n  prefix: \"" + elsewhere + "\n" + kNamesExe);
  home.File(lutris + "c-bad-escape.yml", "game:\n  prefix: \"" + elsewhere + "\\q\"\n" + kNamesExe);
  home.File(lutris + "d-null.yml", "game:\n  prefix: ~\n" + kNamesExe);
  home.File(lutris + "e-block.yml", "game:\n  prefix: |\n    " + elsewhere + "\n" + kNamesExe);
  home.File(lutris + "f-relative.yml", "game:\n  prefix: elsewhere/prefix\n" + kNamesExe);
  home.File(lutris + "g-tabs.yml", "game:\n\tprefix: " + elsewhere + "\n" + kNamesExe);
  home.File(lutris + "h-empty.yml", kNamesExe);
  home.File(lutris + "i-deeper.yml", "game:\n  exe: x\n  options:\n    prefix: " + elsewhere + "\n" + kNamesExe);
  fs::create_directories(home.Path(lutris + "j-folder.yml"));
  ASSERT_EQ(mkfifo(home.Path(lutris + "k-fifo.yml").c_str(), 0600), 0);  // would block a read
  home.File(lutris + "z-good-1.yml", "game:\n  prefix: " + home.Path("~/Games/good") + "\n" + kNamesExe);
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

// What is there but cannot be looked at is told in the system's words, not
// passed over as if nothing were there: a prefix's system.reg or drive_c, an
// entry of a launcher's folder or the folder itself in a loop of links, a path
// from a file with a name longer than the system takes (255 bytes), or longer
// than a path can be (refused as text).
TEST(LauncherPrefixes, WhatCannotBeLookedAtIsTold) {
  struct Case {
    const char* name;
    std::function<void(const FakeHome&)> lay_out;
    std::string told;  // a line of what could not be read, "~" the home folder
  };
  const std::string loop = ": Too many levels of symbolic links";
  const std::string lutris = "~/.config/lutris/games/a.yml";
  const std::string long_name(300, 'x');
  const Case cases[] = {
      {"system.reg in a loop of links",
       [](const FakeHome& h) {
         fs::create_directories(h.Path("~/.PlayOnLinux/wineprefix/p/drive_c"));
         h.Link("~/.PlayOnLinux/wineprefix/p/system.reg", "system.reg");
       },
       "~/.PlayOnLinux/wineprefix/p/system.reg" + loop},
      {"drive_c in a loop of links",
       [](const FakeHome& h) {
         h.File("~/.cxoffice/b/system.reg", kNoGame);
         h.Link("~/.cxoffice/b/drive_c", "drive_c");
       },
       "~/.cxoffice/b/drive_c" + loop},
      {"an entry of ~/Games in a loop of links",
       [](const FakeHome& h) { h.Link("~/Games/self", h.Path("~/Games/self")); },
       "~/Games/self" + loop},
      {"Lutris' games folder in a loop of links",
       [](const FakeHome& h) { h.Link("~/.config/lutris/games", "games"); },
       "~/.config/lutris/games" + loop},
      {"a prefix: with a name of 300 bytes",
       [&](const FakeHome& h) { h.File(lutris, "game:\n  prefix: ~/" + long_name + "\n" + kNamesExe); },
       "~/" + long_name + "/system.reg: File name too long"},
      {"a prefix: of 5000 bytes",
       [&](const FakeHome& h) { h.File(lutris, "game:\n  prefix: /" + std::string(5000, 'x') + "\n" + kNamesExe);
       },
       lutris + ": a path in it is longer than the system takes (4096 bytes), passed over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    c.lay_out(home);
    std::string lines;
    for (const ReadProblem& problem : SearchLaunchers(home.home()).unreadable.kept) {
      lines += "\n" + TildeInText(messages::ReadProblemText(problem), home.home());
    }
    EXPECT_NE((lines + "\n").find("\n" + c.told + "\n"), std::string::npos) << lines;
  }
}

// --- Every source, as the locator finds the game through it -------------------

// A game's folder as it is copied: speed.exe and the platforms folder.
void CopiedGame(const FakeHome& h, const std::string& rel, bool usable = true) {
  h.File(rel + "/speed.exe", "MZ");
  fs::create_directories(h.Path(rel + "/FRONTEND/PLATFORMS"));
  if (usable) h.File(rel + "/FRONTEND/PLATFORMS/PlatformCrib.BIN", "scene");
}

// A 64-bit prefix with drive C:, its registry naming C:\Games\NFS\ (the game
// copied there when `usable`).
void PrefixWithGame(const FakeHome& h, const std::string& rel, bool usable = true) {
  h.Prefix(rel, kRegHeader + "#arch=win64\n\n" + kGame32);
  h.Link(rel + "/dosdevices/c:", "../drive_c");
  CopiedGame(h, rel + "/drive_c/Games/NFS", usable);
}

// A prefix with drive C:, no game key.
void EmptyPrefix(const FakeHome& h, const std::string& rel) {
  h.Prefix(rel);
  h.Link(rel + "/dosdevices/c:", "../drive_c");
}

// shortcuts.vdf as Steam writes it: binary KeyValues, each shortcut a map of
// the fields Steam keeps, in its order, with `lower` the field names in small
// letters (older clients).
std::string ShortcutsFile(const std::vector<std::pair<std::uint32_t, std::pair<std::string, std::string>>>& games,
                          bool lower = false) {
  std::string b;
  const auto name = [&](std::string n) {
    if (lower) {
      for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    b += n;
    b += '\0';
  };
  const auto text = [&](const char* field, const std::string& value) {
    b += '\x01';
    name(field);
    b += value;
    b += '\0';
  };
  const auto number = [&](const char* field, std::uint32_t value) {
    b += '\x02';
    name(field);
    for (int i = 0; i < 4; ++i) b += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  b += '\0';
  b += "shortcuts";
  b += '\0';
  int index = 0;
  for (const auto& [app_id, game] : games) {
    b += '\0';
    b += std::to_string(index++);
    b += '\0';
    number("appid", app_id);
    text("AppName", game.first);
    // A path is written as Steam writes one it picked; anything else (a
    // command line, a Windows path) as the player typed it, with no StartDir.
    const bool path = !game.second.empty() && game.second[0] == '/' &&
                      game.second.find(" -") == std::string::npos;
    text("Exe", path ? "\"" + game.second + "\"" : game.second);
    text("StartDir", path ? "\"" + fs::path(game.second).parent_path().native() + "/\"" : "");
    text("icon", "");
    text("ShortcutPath", "");
    text("LaunchOptions", "");
    number("IsHidden", 0);
    number("AllowDesktopConfig", 1);
    number("AllowOverlay", 1);
    number("OpenVR", 0);
    number("Devkit", 0);
    text("DevkitGameID", "");
    number("DevkitOverrideAppID", 0);
    number("LastPlayTime", 1700000000);
    text("FlatpakAppID", "");
    b += '\0';
    name("tags");
    b += '\x08';
    b += '\x08';
  }
  b += '\x08';
  b += '\x08';
  return b;
}

// Lutris' pga.db at `rel` with its table of games as Lutris makes it (the
// columns of lutris/database/schema.py up to configpath), one row per game:
// {name, slug, directory, configpath}, runner wine.
void LutrisDb(const FakeHome& h, const std::string& rel,
              const std::vector<std::vector<std::string>>& games) {
  fs::create_directories(fs::path(h.Path(rel)).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(h.Path(rel).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, "
                         "slug TEXT, installer_slug TEXT, parent_slug TEXT, platform TEXT, "
                         "runner TEXT, executable TEXT, directory TEXT, updated DATETIME, "
                         "lastplayed INTEGER, installed INTEGER, installed_at INTEGER, "
                         "year INTEGER, configpath TEXT)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const std::vector<std::string>& game : games) {
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO games (name, slug, runner, directory, installed, "
                                 "configpath) VALUES (?, ?, 'wine', ?, 1, ?)",
                                 -1, &row, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 4; ++i) {
      sqlite3_bind_text(row, i + 1, game[static_cast<size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(row), SQLITE_DONE);
    sqlite3_finalize(row);
  }
  sqlite3_close(db);
}

struct Source {
  const char* name;
  // Lays the source out; `usable` false: the folder it leads to lacks
  // PlatformCrib.BIN.
  std::function<void(const FakeHome&, bool usable)> lay_out;
  // Compared as a whole line, while not_found has to occur somewhere in the message. Both are
  // written with "~" because the fixture home has another path on each run.
  std::string chooser_line;  // the chooser's line for it ("~" the home)
  std::string not_found;     // a part of the not-found message when the game is not there
};

const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = {
      {"Steam, a non-Steam game (native root)",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Copied/NFS Most Wanted", usable);
         h.File("~/.local/share/Steam/userdata/12345678/config/shortcuts.vdf",
                ShortcutsFile({{3785536452u, {"Most Wanted (2005)",
                                              h.Path("~/Copied/NFS Most Wanted/speed.exe")}}}));
         h.File("~/.local/share/Steam/userdata/0/config/shortcuts.vdf", "not read");
       },
       "Steam, non-Steam game \"Most Wanted (2005)\": ~/Copied/NFS Most Wanted",
       "Steam (non-Steam game \"Most Wanted (2005)\"): ~/Copied/NFS Most Wanted: "},
      {"Steam, a non-Steam game whose name holds control characters",
       [](const FakeHome& h, bool usable) {
         // A title, a cleared screen and CSI as one C1 character, if shown raw.
         CopiedGame(h, "~/Copied/NFS", usable);
         h.File("~/.local/share/Steam/userdata/12345678/config/shortcuts.vdf",
                ShortcutsFile({{7, {"NFS\x1b]0;owned\x07\x1b[2J\xc2\x9b\tx",
                                    h.Path("~/Copied/NFS/speed.exe")}}}));
       },
       "Steam, non-Steam game \"NFS\\x1B]0;owned\\x07\\x1B[2J\\u009B\\x09x\": ~/Copied/NFS",
       "Steam (non-Steam game \"NFS\\x1B]0;owned\\x07\\x1B[2J\\u009B\\x09x\"): ~/Copied/NFS: "},
      {"Steam, a shortcut whose Exe is a command line: the quoted path, then arguments",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Games/NFS MW (modded)", usable);
         h.File("~/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                ShortcutsFile({{9, {"NFS", "\"" + h.Path("~/Games/NFS MW (modded)/speed.exe") +
                                               "\" -windowed"}}}));
       },
       "Steam, non-Steam game \"NFS\": ~/Games/NFS MW (modded)",
       "Steam (non-Steam game \"NFS\", Exe \"~/Games/NFS MW (modded)/speed.exe\" -windowed): "
       "~/Games/NFS MW (modded): "},
      {"Steam, a shortcut whose Exe is an unquoted path, then arguments",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Apps/NFS MW", usable);
         h.File("~/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                ShortcutsFile({{9, {"NFS", h.Path("~/Apps/NFS MW/Speed.exe") + " -windowed"}}}));
       },
       "Steam, non-Steam game \"NFS\": ~/Apps/NFS MW",
       "Steam (non-Steam game \"NFS\", Exe ~/Apps/NFS MW/Speed.exe -windowed): ~/Apps/NFS MW: "},
      {"Steam, a shortcut to a Windows path on drive Z:",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Apps/NFS MW", usable);
         std::string windows = "Z:" + h.Path("~/Apps/NFS MW/speed.exe");
         std::replace(windows.begin(), windows.end(), '/', '\\');
         h.File("~/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                ShortcutsFile({{9, {"NFS", "\"" + windows + "\""}}}));
       },
       "Steam, non-Steam game \"NFS\": ~/Apps/NFS MW", "~/Apps/NFS MW: "},
      {"Steam, a shortcut to a Windows path on a drive of its own Proton prefix",
       [](const FakeHome& h, bool usable) {
         const std::string pfx = "~/.local/share/Steam/steamapps/compatdata/3785536452/pfx";
         EmptyPrefix(h, pfx);
         CopiedGame(h, "~/Disk D/NFS", usable);
         h.Link(pfx + "/dosdevices/d:", h.Path("~/Disk D"));
         h.File("~/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                ShortcutsFile({{3785536452u, {"NFS", "\"D:\\NFS\\speed.exe\" -windowed"}}}));
       },
       "Steam, non-Steam game \"NFS\" (Wine prefix "
       "~/.local/share/Steam/steamapps/compatdata/3785536452/pfx): ~/Disk D/NFS",
       "Steam (non-Steam game \"NFS\", Exe \"D:\\NFS\\speed.exe\" -windowed): ~/Disk D/NFS: "},
      {"Steam as a Snap, field names in small letters",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Deck/NFS", usable);
         h.File("~/snap/steam/common/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                ShortcutsFile({{1, {"NFS", h.Path("~/Deck/NFS/SPEED.EXE")}}}, true));
       },
       "Steam, non-Steam game \"NFS\": ~/Deck/NFS", "Steam (non-Steam game \"NFS\"): ~/Deck/NFS: "},
      {"Steam as a Flatpak, the shortcut's Proton prefix",
       [](const FakeHome& h, bool usable) {
         const std::string root = "~/.var/app/com.valvesoftware.Steam/.local/share/Steam";
         h.File(root + "/userdata/2/config/shortcuts.vdf",
                ShortcutsFile({{3785536452u, {"NFS", "/nowhere/speed.exe"}}}));
         PrefixWithGame(h, root + "/steamapps/compatdata/3785536452/pfx", usable);
       },
       "Steam, non-Steam game \"NFS\": ~/.var/app/com.valvesoftware.Steam/.local/share/Steam/"
       "steamapps/compatdata/3785536452/pfx/drive_c/Games/NFS",
       "Steam (non-Steam game \"NFS\"): " },
      {"Steam, an app's Proton prefix, named as its appmanifest names the app",
       [](const FakeHome& h, bool usable) {
         PrefixWithGame(h, "~/.local/share/Steam/steamapps/compatdata/7000/pfx", usable);
         h.File("~/.local/share/Steam/steamapps/appmanifest_7000.acf",
                "\"AppState\"\n{\n\t\"appid\"\t\t\"7000\"\n\t\"Universe\"\t\t\"1\"\n"
                "\t\"name\"\t\t\"Need for Speed\u2122 Most Wanted\"\n\t\"StateFlags\"\t\t\"4\"\n"
                "\t\"UserConfig\"\n\t{\n\t\t\"name\"\t\t\"other\"\n\t}\n}\n");
       },
       "Steam, Need for Speed\u2122 Most Wanted: "
       "~/.local/share/Steam/steamapps/compatdata/7000/pfx/drive_c/Games/NFS",
       "Steam (Need for Speed\u2122 Most Wanted): "},
      {"Steam, an old libraryfolders.vdf with a dead entry first",
       [](const FakeHome& h, bool usable) {
         h.File("~/.steam/debian-installation/steamapps/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                "\t\"ContentStatsID\"\t\t\"-1234\"\n\t\"1\"\t\t\"/mnt/veltrask-no-such-card\"\n"
                "\t\"2\"\t\t\"" + h.Path("~/SteamLibrary") + "\"\n}\n");
         PrefixWithGame(h, "~/SteamLibrary/steamapps/compatdata/4000/pfx", usable);
       },
       "Steam, app 4000: ~/SteamLibrary/steamapps/compatdata/4000/pfx/drive_c/Games/NFS",
       "What could not be read:\nSteam library /mnt/veltrask-no-such-card (listed in "
       "~/.steam/debian-installation/steamapps/libraryfolders.vdf): /mnt/veltrask-no-such-card "
       "is not mounted"},
      {"Steam, a new libraryfolders.vdf in config/ with a dead entry first",
       [](const FakeHome& h, bool usable) {
         h.File("~/.steam/root/config/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/mnt/veltrask-gone\"\n\t}\n"
                "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + h.Path("~/Library Two") + "\"\n\t\t\"apps\"\n"
                "\t\t{\n\t\t\t\"5000\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
         PrefixWithGame(h, "~/Library Two/steamapps/compatdata/5000/pfx", usable);
       },
       "Steam, app 5000: ~/Library Two/steamapps/compatdata/5000/pfx/drive_c/Games/NFS",
       "/mnt/veltrask-gone is not mounted"},
      {"Lutris, an absolute exe: and no prefix:",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/NFS abs", usable);
         h.File("~/.local/share/lutris/games/nfs-abs-1700000000.yml",
                "game:\n  exe: " + h.Path("~/NFS abs/speed.exe") + "\nname: NFS\nrunner: wine\n");
       },
       "Lutris, nfs-abs: ~/NFS abs", "Lutris (nfs-abs): ~/NFS abs: "},
      {"Lutris, an exe: relative to prefix:",
       [](const FakeHome& h, bool usable) {
         EmptyPrefix(h, "~/Games/nfs-rel");
         CopiedGame(h, "~/Games/nfs-rel/drive_c/Games/NFS", usable);
         h.File("~/.config/lutris/games/nfs-rel-1700000000.yml",
                "game:\n  exe: drive_c/Games/NFS/speed.exe\n  prefix: ~/Games/nfs-rel\n");
       },
       "Lutris, nfs-rel: ~/Games/nfs-rel/drive_c/Games/NFS",
       "Lutris (nfs-rel, exe: drive_c/Games/NFS/speed.exe): ~/Games/nfs-rel/drive_c/Games/NFS: "},
      {"Lutris, a relative exe: in the game's folder that pga.db names, the prefix elsewhere",
       [](const FakeHome& h, bool usable) {
         EmptyPrefix(h, "~/Games/nfs-pfx");
         CopiedGame(h, "~/NFS lutris", usable);
         h.File("~/.config/lutris/games/nfsmw-1700000000.yml",
                "game:\n  exe: speed.exe\n  prefix: ~/Games/nfs-pfx\n  working_dir: " +
                    h.Path("~/NFS lutris") + "\nname: Need for Speed\nrunner: wine\n");
         LutrisDb(h, "~/.local/share/lutris/pga.db",
                  {{"NFS: Most Wanted", "nfsmw", h.Path("~/NFS lutris"), "nfsmw-1700000000"}});
       },
       "Lutris, NFS: Most Wanted: ~/NFS lutris",
       "Lutris (NFS: Most Wanted, exe: speed.exe): ~/NFS lutris: "},
      {"Lutris, a relative exe: in its working_dir:, no game in pga.db",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/NFS wd", usable);
         h.File("~/.config/lutris/games/nfs-wd-1700000000.yml",
                "game:\n  exe: SPEED.EXE\n  working_dir: ~/NFS wd\n");
       },
       "Lutris, nfs-wd: ~/NFS wd", "Lutris (nfs-wd, exe: SPEED.EXE): ~/NFS wd: "},
      {"Lutris, a game in pga.db whose YAML is gone, its prefix named there",
       [](const FakeHome& h, bool usable) {
         PrefixWithGame(h, "~/Wine/nfs-gone", usable);
         LutrisDb(h, "~/.local/share/lutris/pga.db",
                  {{"Most Wanted", "nfs-gone", h.Path("~/Wine/nfs-gone"), "nfs-gone-1700000000"}});
       },
       "Lutris, Most Wanted: ~/Wine/nfs-gone/drive_c/Games/NFS", "Lutris (Most Wanted): "},
      {"a copy in ~/Games that no record names",
       [](const FakeHome& h, bool usable) { CopiedGame(h, "~/Games/NFS Most Wanted", usable); },
       "Copied game: ~/Games/NFS Most Wanted", "Copied game: ~/Games/NFS Most Wanted: "},
      {"a copy two levels into a prefix's Program Files (x86) that no key names",
       [](const FakeHome& h, bool usable) {
         EmptyPrefix(h, "~/.wine");
         CopiedGame(h, "~/.wine/drive_c/Program Files (x86)/EA GAMES/NFS MW", usable);
       },
       "Copied game: ~/.wine/drive_c/Program Files (x86)/EA GAMES/NFS MW",
       "Copied game: ~/.wine/drive_c/Program Files (x86)/EA GAMES/NFS MW: "},
      {"Heroic, a sideloaded game",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Games/Heroic/NFS", usable);
         h.File("~/.config/heroic/sideload_apps/library.json",
                "{\n  \"games\": [\n    {\n      \"runner\": \"sideload\",\n      \"app_name\": "
                "\"xyz\",\n      \"title\": \"Need for Speed Most Wanted\",\n      \"install\": "
                "{\n        \"executable\": \"" + h.Path("~/Games/Heroic/NFS/speed.exe") +
                "\",\n        \"platform\": \"Windows\",\n        \"is_dlc\": false\n      },\n"
                "      \"folder_name\": \"" + h.Path("~/Games/Heroic/NFS") + "\",\n"
                "      \"is_installed\": true\n    }\n  ]\n}\n");
       },
       "Heroic, sideloaded game \"Need for Speed Most Wanted\": ~/Games/Heroic/NFS",
       "Heroic (sideloaded game \"Need for Speed Most Wanted\"): ~/Games/Heroic/NFS: "},
      {"Bottles, a program of bottle.yml",
       [](const FakeHome& h, bool usable) {
         const std::string bottle = "~/.local/share/bottles/bottles/Gaming";
         EmptyPrefix(h, bottle);
         CopiedGame(h, bottle + "/drive_c/Games/NFS", usable);
         h.File(bottle + "/bottle.yml",
                "Arch: win64\nExternal_Programs:\n  0d1c2b3a-uuid:\n    arguments: ''\n"
                "    executable: speed.exe\n    id: 0d1c2b3a-uuid\n    name: speed\n"
                "    path: C:\\Games\\NFS\\speed.exe\nName: Gaming\n");
       },
       "Bottles, bottle \"Gaming\": ~/.local/share/bottles/bottles/Gaming/drive_c/Games/NFS",
       "Bottles (bottle \"Gaming\"): ~/.local/share/bottles/bottles/Gaming/drive_c/Games/NFS: "},
      {"Faugus, a game of games.json",
       [](const FakeHome& h, bool usable) {
         CopiedGame(h, "~/Faugus games/NFS", usable);
         h.File("~/.local/share/faugus-launcher/games.json",
                "[\n    {\n        \"gameid\": \"most-wanted\",\n        \"title\": \"Most Wanted\",\n"
                "        \"path\": \"" + h.Path("~/Faugus games/NFS/speed.exe") + "\",\n"
                "        \"prefix\": \"" + h.Path("~/Faugus/most-wanted") + "\",\n"
                "        \"runner\": \"GE-Proton\",\n        \"playtime\": 0\n    }\n]\n");
       },
       "Faugus, Most Wanted: ~/Faugus games/NFS", "Faugus (Most Wanted): ~/Faugus games/NFS: "},
      {"PortProton, a prefix in the folder PortProton.conf names",
       [](const FakeHome& h, bool usable) {
         h.File("~/.config/PortProton.conf", h.Path("~/PortProton") + "\n");
         PrefixWithGame(h, "~/PortProton/data/prefixes/DEFAULT", usable);
       },
       "PortProton: ~/PortProton/data/prefixes/DEFAULT/drive_c/Games/NFS",
       "PortProton: " },
      {"CrossOver, a bottle",
       [](const FakeHome& h, bool usable) { PrefixWithGame(h, "~/.cxoffice/NFS", usable); },
       "CrossOver: ~/.cxoffice/NFS/drive_c/Games/NFS", "CrossOver: "},
      {"umu, a game's prefix",
       [](const FakeHome& h, bool usable) { PrefixWithGame(h, "~/Games/umu/umu-nfs/pfx", usable); },
       "umu: ~/Games/umu/umu-nfs/pfx/drive_c/Games/NFS", "umu: "},
      {"winetricks, a prefix",
       [](const FakeHome& h, bool usable) {
         PrefixWithGame(h, "~/.local/share/wineprefixes/nfs", usable);
       },
       "winetricks: ~/.local/share/wineprefixes/nfs/drive_c/Games/NFS", "winetricks: "},
  };
  return sources;
}

// The first control character in `text` (C0, DEL or C1) that is not one of
// `allowed`, as "\xHH"; empty when there is none.
std::string ControlCharacterIn(const std::string& text, const std::string& allowed = "") {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if ((c < 0x20 || c == 0x7f || c1) && allowed.find(static_cast<char>(c)) == std::string::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c1 ? static_cast<unsigned char>(text[i + 1]) : c);
      return hex;
    }
  }
  return {};
}

// What the locator finds over the real places with HOME a fixture home.
struct Located {
  bool found = false;
  bool choose = false;             // several usable folders: the player would choose
  std::vector<std::string> lines;  // the chooser's lines, the home as "~" as the window shows it
  std::string message;             // what a caller without a window is told
  std::string folder;              // found: the game's folder on the disk
};

Located LocateIn(const FakeHome& home) {
  testing::ScopedEnv home_env("HOME", home.home().c_str());
  testing::ScopedEnv prefix_env("WINEPREFIX", nullptr);
  testing::ScopedEnv winetricks_env("WINE_PREFIXES", nullptr);
  WinePlaces places;
  ConfigFileMemory memory(home.Path("~/.config/veltrask/veltrask.conf"));
  LauncherPrefixes prefixes(home.home());
  LocatorSources sources = WineSources(places, memory, &prefixes);
  const Findings findings = Search(sources);
  Located where;
  where.found = findings.found;
  where.folder = findings.disk_folder;
  where.choose = !findings.choices.empty();
  for (const messages::ChoiceLine& line : messages::ChoiceLines(findings)) {
    where.lines.push_back(TildeInText(line.Text(), home.home()));
  }
  if (!where.found) {
    where.message = where.choose ? messages::WhichPlaceTold(findings)
                                 : messages::NotFoundText(findings);
  }
  return where;
}

TEST(LauncherSources, EachIsFoundAndNamedInThePlayersWords) {
  for (const Source& source : Sources()) {
    SCOPED_TRACE(source.name);
    {  // Alone: found with no question.
      FakeHome home;
      source.lay_out(home, true);
      const Located where = LocateIn(home);
      EXPECT_TRUE(where.found) << where.message;
    }
    {  // Beside another copy: the chooser's line.
      FakeHome home;
      source.lay_out(home, true);
      PrefixWithGame(home, "~/Games/another");
      const Located where = LocateIn(home);
      ASSERT_TRUE(where.choose) << where.message;
      const std::vector<std::string>& lines = where.lines;
      EXPECT_NE(std::find(lines.begin(), lines.end(), source.chooser_line), lines.end())
          << where.message;
      for (const std::string& line : lines) EXPECT_EQ(ControlCharacterIn(line), "") << line;
      EXPECT_EQ(ControlCharacterIn(where.message, "\n"), "") << where.message;
    }
    {  // Not there: the message says what was found and why it will not do.
      FakeHome home;
      source.lay_out(home, false);
      const Located where = LocateIn(home);
      EXPECT_TRUE(!where.found && !where.choose);
      std::string message = where.message;
      const std::string root = home.home();
      for (size_t at; (at = message.find(root)) != std::string::npos;) message.replace(at, root.size(), "~");
      EXPECT_NE(message.find(source.not_found), std::string::npos) << message;
      EXPECT_EQ(ControlCharacterIn(message, "\n"), "") << message;
    }
  }
}

// A launcher's text file that begins with a UTF-8 byte-order mark (an editor
// on Windows may save one) reads as it does without it.
TEST(LauncherSources, TextFilesThatBeginWithAByteOrderMarkAreRead) {
  for (const Source& source : Sources()) {
    FakeHome home;
    source.lay_out(home, true);
    int marked = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.home())) {
      const fs::path& path = entry.path();
      const std::string extension = path.extension();
      if (entry.is_symlink() || !entry.is_regular_file() ||
          (extension != ".yml" && extension != ".json" && extension != ".conf" &&
           path.filename() != "libraryfolders.vdf")) {
        continue;
      }
      WriteFile(path, "\xEF\xBB\xBF" + ReadFile(path));
      ++marked;
    }
    if (marked == 0) continue;  // no text file of a launcher's
    SCOPED_TRACE(source.name);
    const Located where = LocateIn(home);
    EXPECT_TRUE(where.found) << where.message;
  }
}

// --- Files that would hang or swell a run ---------------------------------------

// AddressSanitizer keeps freed blocks out of use in its quarantine, up to
// 256 MiB by default, and gives every block redzones and shadow memory, so a
// run's peak there is more than its own: the bound grows by the quarantine,
// and three times over (a launcher's file of 150,000 records took 460 MiB
// there, 58 MiB without; a search that swells without end still fails it).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerQuarantineKiB = 256 * 1024;
constexpr long kSanitizerFactor = 3;
#else
constexpr long kSanitizerQuarantineKiB = 0;
constexpr long kSanitizerFactor = 1;
#endif

// `piece` written `times` times at `path`, without holding the whole text (a
// child's peak would count the parent's memory it started with).
void RepeatedFile(const std::string& path, const std::string& head, const std::string& piece,
                  size_t times, const std::string& tail = "") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << head;
  for (size_t i = 0; i < times; ++i) out << piece;
  out << tail;
  ASSERT_TRUE(out.good()) << path;
}

// Records of one size, numbered from 0: `record(i)` with `i` as 7 digits in
// place of each "#######". As many as fit in a launcher's file between `head`
// and `tail`.
struct Records {
  std::string head;
  std::string record;
  std::string tail;

  size_t count() const { return (kSmallFileBound - head.size() - tail.size()) / record.size(); }
  // The file, written as it is made (a child's peak would count the parent's
  // memory it started with).
  void Write(const std::string& path) const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << head;
    std::string one = record;
    for (size_t i = 0, n = count(); i < n; ++i) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%07zu", i % 10000000);
      for (size_t at = 0; (at = record.find("#######", at)) != std::string::npos; at += 7) {
        one.replace(at, 7, digits);
      }
      out << one;
    }
    out << tail;
    ASSERT_TRUE(out.good()) << path;
  }
};

// "391,380" for 391380, as the message counts.
std::string Counted(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// What the message says of `records` found that do not lead to the game: the
// whole count, and how many are not named.
std::vector<std::string> CountedLines(const Records& records) {
  return {"\n" + Counted(records.count()) + " found, none holds the game:",
          "\nand " + Counted(records.count() - kLinesTold) + " more.\n"};
}

// One locator run in a child process: the message it ends with, its time and
// the child's peak memory (wait4). A hang ends the child after 60 s.
struct BoundedRun {
  std::string message;
  bool ended_well = false;
  double seconds = 0;
  long peak_kib = 0;
};
BoundedRun LocateInChild(const FakeHome& home) {
  BoundedRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    close(out[0]);
    alarm(60);  // a hang ends the child, and the test fails
    const std::string message = LocateIn(home).message;
    const ssize_t written = write(out[1], message.data(), message.size());
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    run.message.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  run.ended_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Files of the home and of prefixes that block, never end, or are huge: each
// search ends in seconds and within a memory bound (measured in a child
// process), and a file past its bound is named in the message. The launchers'
// files that block or never end are one search; the settings file, the
// default prefix's system.reg and each launcher's file of 8 MiB that holds
// what would swell a run each a search of its own. Together about 10 s
// (writing the large files included).
TEST(LauncherSources, FilesThatWouldHangOrSwellARunAreBounded) {
  const std::string config = "~/.config/veltrask/veltrask.conf";
  const std::string registry = "~/.wine/system.reg";
  const std::string lutris = "~/.config/lutris/games/a.yml";
  const std::string heroic = "~/.config/heroic/sideload_apps/library.json";
  const std::string faugus = "~/.local/share/faugus-launcher/games.json";
  // Each a game in a folder of its own that is not there: every one is
  // looked at, each once, and told.
  const Records heroic_games{"{\"games\": [{}",
                             ",{\"install\":{\"executable\":\"/veltrask-nowhere/#######/speed.exe\"}}",
                             "]}"};
  const Records shortcuts{std::string("\0shortcuts\0", 11),
                          std::string("\0#######\0\x01" "Exe\0\"/veltrask-nowhere/#######/speed.exe\"\0\x08",
                                      53),
                          "\x08\x08"};
  const Records faugus_games{"[{}",
                             ",{\"path\":\"/veltrask-nowhere/#######/speed.exe\","
                             "\"prefix\":\"/veltrask-nowhere/#######\"}",
                             "]"};
  // The format before 2021: each library a number and its path.
  const Records libraries{"\"LibraryFolders\"\n{\n", "\t\"#######\"\t\"/mnt/veltrask-#######\"\n", "}\n"};
  const std::string too_long = ": a path in it is longer than the system takes (4096 bytes), passed over";
  const size_t fill = kSmallFileBound - 64;
  struct Case {
    const char* name;
    std::function<void(const FakeHome&)> lay_out;
    long bound_mib;  // the child's peak, at most
    std::vector<std::string> told;  // each in the message
  };
  const Case cases[] = {
      {"launchers' files",
       [](const FakeHome& home) {
         const std::string big(kSmallFileBound - 4096, '[');
         ASSERT_EQ(mkfifo(home.Path("~/fifo").c_str(), 0600), 0);
         home.Link("~/.config/lutris/games/a.yml", home.Path("~/fifo"));  // blocks a read
         home.Link("~/.local/share/Steam/userdata/1/config/shortcuts.vdf", "/dev/zero");  // never ends
         home.File("~/.config/heroic/GamesConfig/deep.json", big);                 // 8 MiB deep
         home.File("~/.config/lutris/games/quote.yml", "game:\n  prefix: \"" + big);  // an open quote
         home.File("~/.local/share/Steam/config/libraryfolders.vdf",
                   "\"libraryfolders\" { \"0\" { \"path\" \"" +
                       std::string(kSmallFileBound - 64, 'x') + "\" } }");  // one long line
         home.File("~/.local/share/faugus-launcher/games.json",
                   "[" + std::string(kSmallFileBound, ' ') + "]");  // past the bound
         home.Prefix("~/Games/fifo-registry");
         fs::remove(home.Path("~/Games/fifo-registry/system.reg"));
         home.Link("~/Games/fifo-registry/system.reg", home.Path("~/fifo"));
         home.Prefix("~/Games/endless-registry");
         fs::remove(home.Path("~/Games/endless-registry/system.reg"));
         home.Link("~/Games/endless-registry/system.reg", "/dev/zero");
       },
       160,
       {"/.local/share/faugus-launcher/games.json: larger than 8 MiB, passed over",
        "shortcuts.vdf: a device, not a regular file",
        "/.config/lutris/games/a.yml: a FIFO (named pipe), not a regular file",
        "fifo-registry/system.reg: a FIFO (named pipe), not a regular file"}},
      // 64 s; each library told, 42 MB of lines: 161 s and 313 MB.
      {"Heroic's sideload library of 8 MiB of games",
       [&](const FakeHome& home) { heroic_games.Write(home.Path(heroic)); }, 100,
       CountedLines(heroic_games)},
      {"shortcuts.vdf of 8 MiB of shortcuts",  // 108 s
       [&](const FakeHome& home) {
         shortcuts.Write(home.Path("~/.local/share/Steam/userdata/1/config/shortcuts.vdf"));
       },
       100, CountedLines(shortcuts)},
      {"Faugus' games.json of 8 MiB of games",  // 59 s
       [&](const FakeHome& home) { faugus_games.Write(home.Path(faugus)); }, 100,
       CountedLines(faugus_games)},
      {"libraryfolders.vdf of 8 MiB of libraries not mounted",  // 161 s and 313 MB
       [&](const FakeHome& home) {
         libraries.Write(home.Path("~/.local/share/Steam/steamapps/libraryfolders.vdf"));
       },
       100,
       {"\nWhat could not be read:\nSteam library /mnt/veltrask-0000000 (listed in ",
        "\nand " + Counted(libraries.count() - kLinesTold) + " more.\n"}},
      // yaml-cpp read the whole text before its first event: 1.9 GB, 771 MB
      // and 273 MB.
      {"a Lutris game's YAML of 8 MiB of '['",
       [&](const FakeHome& home) { home.File(lutris, std::string(fill, '[')); }, 100, {}},
      {"a Lutris game's YAML: a flow sequence of 8 MiB",
       [&](const FakeHome& home) { RepeatedFile(home.Path(lutris), "[", "a, ", fill / 3, "]"); },
       100, {}},
      {"a Lutris game's YAML: a line of 8 MiB of anchors",
       [&](const FakeHome& home) { RepeatedFile(home.Path(lutris), "- ", "&a ", fill / 3, "x\n"); },
       100, {}},
      {"a Lutris game's YAML of 8 MiB that is well-formed, its prefix: last",
       [&](const FakeHome& home) {
         home.Prefix("~/p");
         Records{"game:\n  exe: speed.exe\n", "  k#######: v\n", "  prefix: " + home.Path("~/p") + "\n"}
             .Write(home.Path(lutris));
       },
       100, {"\nLutris (a): "}},
      {"Lutris' pga.db of 8 MiB that is no database",
       [&](const FakeHome& home) {
         RepeatedFile(home.Path("~/.local/share/lutris/pga.db"), "", "x", 8 << 20, "");
       },
       100, {"pga.db: file is not a database"}},
      {"a Heroic record of 8 MiB of members",  // all kept: 109 MB
       [&](const FakeHome& home) {
         Records{"{\"games\": [{\"a\": \"\"", ",\"#######\": \"\"", "}]}"}.Write(home.Path(heroic));
       },
       100, {}},
      // The path read whole into the message: 8 MiB told, 16 MiB for a Lutris
      // exe.
      {"PortProton.conf: a path of 8 MiB",
       [&](const FakeHome& home) {
         home.File("~/.config/PortProton.conf", "/" + std::string(fill, 'x') + "\n");
       },
       100, {"/.config/PortProton.conf" + too_long}},
      {"a Lutris game's prefix: of 8 MiB",  // a value that yaml-cpp is not given whole
       [&](const FakeHome& home) {
         home.File(lutris, "game:\n  exe: speed.exe\n  prefix: /" + std::string(fill, 'x') + "\n");
       },
       100, {}},
      {"a Faugus game's prefix of 8 MiB",
       [&](const FakeHome& home) {
         home.File(faugus, "[{\"prefix\": \"/" + std::string(fill, 'x') + "\"}]");
       },
       100, {"/faugus-launcher/games.json" + too_long}},
      {"veltrask.conf a FIFO",
       [&](const FakeHome& home) {
         fs::create_directories(fs::path(home.Path(config)).parent_path());
         ASSERT_EQ(mkfifo(home.Path(config).c_str(), 0600), 0);
       },
       64, {"veltrask.conf: a FIFO (named pipe), not a regular file"}},
      {"veltrask.conf a link to /dev/zero",
       [&](const FakeHome& home) { home.Link(config, "/dev/zero"); }, 64,
       {"veltrask.conf: a device, not a regular file"}},
      {"veltrask.conf one long line",  // read whole, with a line of it: 200 MiB and more
       [&](const FakeHome& home) {
         RepeatedFile(home.Path(config), "folder=/", std::string(1 << 20, 'x'), 100);
       },
       64, {"veltrask.conf: larger than 64 KiB, passed over"}},
      {"system.reg a FIFO",
       [&](const FakeHome& home) {
         fs::create_directories(home.Path("~/.wine"));
         ASSERT_EQ(mkfifo(home.Path(registry).c_str(), 0600), 0);
       },
       64, {"/.wine/system.reg: a FIFO (named pipe), not a regular file"}},
      {"system.reg a link to /dev/zero",
       [&](const FakeHome& home) { home.Link(registry, "/dev/zero"); }, 64,
       {"/.wine/system.reg: a device, not a regular file"}},
      {"system.reg past its bound",
       [&](const FakeHome& home) {
         fs::create_directories(home.Path("~/.wine"));
         std::ofstream(home.Path(registry)) << kNoGame;
         fs::resize_file(home.Path(registry), kRegistryFileBound + 1);  // sparse
       },
       64, {"/.wine/system.reg: larger than 256 MiB, passed over"}},
      // One problem kept per line was 600 MiB here.
      {"system.reg of 8 million stray lines",
       [&](const FakeHome& home) { RepeatedFile(home.Path(registry), kNoGame, "x\n", 8 << 20); },
       64, {"The game's installation folder was not found in the registry."}},
      // Read whole, 128 MiB.
      {"system.reg with a comment line of 128 MiB",
       [&](const FakeHome& home) {
         RepeatedFile(home.Path(registry), kNoGame + ";", std::string(1 << 20, 'x'), 128, "\n");
       },
       64, {"The game's installation folder was not found in the registry."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    c.lay_out(home);
    const BoundedRun run = LocateInChild(home);
    std::cout << c.name << ": " << run.seconds << " s, peak " << run.peak_kib / 1024 << " MiB\n";
    EXPECT_LT(run.message.size(), 64u << 10) << "the message is not bounded";
    ASSERT_TRUE(run.ended_well) << "the search did not end well";
    EXPECT_LT(run.seconds, 20);
    EXPECT_LT(run.peak_kib, c.bound_mib * 1024 * kSanitizerFactor + kSanitizerQuarantineKiB)
        << "KiB";
    for (const std::string& told : c.told) {
      EXPECT_NE(run.message.find(told), std::string::npos) << told << "\n" << run.message;
    }
  }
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
  // The key is closed only after it was opened; on failure there is no handle to give back.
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
    registry::Registry reader(access);
    folders.push_back(
        {candidate, reader.ReadStringValue(game::kGameKeyPath, game::kInstallDirValue)});
  }
  return folders;
}

TEST(ReadGameFolders, ReadsThePrefixesThatMayHoldTheKey) {
  FakeHome home;
  home.Prefix("~/.wine");
  home.Prefix("~/Games/nfs", kWin64Header + kGame32);
  // The key stands outside Wow6432Node, where a 32-bit program on a 64-bit prefix does not look.
  // The name is in the file, so the quick look lets it through and the read has to turn it down.
  home.Prefix("~/Games/only64", kWin64Keys +
                                    "[Software\\\\EA GAMES\\\\Need for Speed Most Wanted] 1\n"
                                    "\"Install Dir\"=\"C:\\\\64\\\\\"\n");
  home.Prefix("~/Games/no-value", kWin64Header +
                                      "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most "
                                      "Wanted] 1\n\"Other\"=\"x\"\n");
  // The game's section is there, but the first line is that of another format, so the file must
  // not be taken for a Wine registry.
  home.Prefix("~/Games/not-a-registry", "REGEDIT4\n" + kGame32);
  const std::vector<PrefixGameFolder> folders =
      ReadGameFolders(FindLauncherPrefixes(home.home()));
  // Five prefixes go in. ~/.wine has no key and not-a-registry has the wrong first line, which
  // leaves three. ASSERT stops here on another count, before the indexes below go past the end.
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].candidate.prefix, home.Path("~/Games/nfs"));
  EXPECT_EQ(folders[0].candidate.launcher, "Lutris");
  EXPECT_EQ(folders[0].install_dir.text, "C:\\Games\\NFS\\");
  EXPECT_EQ(folders[1].candidate.prefix, home.Path("~/Games/no-value"));
  EXPECT_EQ(folders[1].install_dir.kind, ReadResult::Kind::kFailed);
  // The key exists and the value does not, which gives the same status as a key that is missing
  // from the view.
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
  // Builds a subshell that adds the value and then waits with wineserver -w until that prefix's
  // server has ended. Before that, the change may still be in the server's memory and not in
  // system.reg.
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
  // Whether the template is 64-bit decides the last check: only such a prefix keeps the 32-bit and
  // 64-bit views of Software apart.
  const bool win64 = ReadFile(view32 / "system.reg").find("\n#arch=win64\n") != std::string::npos;
  // The shell's wait without operands returns 0 whatever the jobs returned, so the file itself has
  // to show that the key was written.
  ASSERT_NE(ReadFile(view32 / "system.reg").find("Need for Speed Most Wanted"), std::string::npos);

  EXPECT_FALSE(SystemRegMayNameGameKey(home.Path("~/.wine/system.reg")));  // as Wine booted it
  EXPECT_TRUE(SystemRegMayNameGameKey(view32 / "system.reg"));
  EXPECT_TRUE(SystemRegMayNameGameKey(view64 / "system.reg"));
  EXPECT_TRUE(WineRegistryFinds(view32));

  const std::vector<PrefixGameFolder> folders = ReadGameFolders(FindLauncherPrefixes(home.home()));
  // Three prefixes were copied; ~/.wine has no key and drops out. Lutris comes before Steam, in
  // the order of the search.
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

// The records that the Windows build reads in its registry, written by
// `wine reg add` into real prefixes, found by the Linux build: a repack's
// Uninstall entry in ~/.wine, "Install Dir" under HKEY_CURRENT_USER and under
// "Electronic Arts" in a launcher's prefix. Each game lies on the prefix's
// drive D: (a folder of the home: the booted prefix's drive C: is shared),
// where no bounded look for a copy reaches.
TEST(RealWinePrefixes, RecordsThatRegAddWroteInEachPrefix) {
  const fs::path from = WineTemplate();
  if (from.empty()) GTEST_SKIP() << "VELTRASK_WINE_TEMPLATE names no booted Wine prefix";
  ASSERT_TRUE(fs::exists(from / "system.reg")) << "not a booted prefix: " << from;
  struct Value {
    std::string key, name, data;
  };
  // Each prefix's values, added in one wineserver's run, which saves them as it exits.
  const auto reg_add = [](const fs::path& prefix, const std::vector<Value>& values) {
    std::string command = "(export WINEPREFIX='" + prefix.native() + "' WINEDEBUG=-all";
    for (const Value& v : values) {
      command += " && wine reg add '" + v.key + "' /v '" + v.name + "' /d '" + v.data +
                 "' /f /reg:32";
    }
    return command + " && wineserver -w) >/dev/null 2>&1";
  };
  // A booted prefix at `rel` whose drive D: holds the game in Apps\EA\NFS MW.
  const auto prefix_with_drive_d = [&](const FakeHome& home, const std::string& rel) {
    CopyBootedPrefix(from, home.Path(rel));
    CopiedGame(home, rel + "-d/Apps/EA/NFS MW");
    home.Link(rel + "/dosdevices/d:", home.Path(rel + "-d"));
  };
  const std::string folder = "D:\\Apps\\EA\\NFS MW";
  const std::string uninstall =
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NFSMW_is1";
  {  // Linux step 3: the default prefix's installed programs.
    FakeHome home;
    prefix_with_drive_d(home, "~/.wine");
    ASSERT_EQ(std::system(reg_add(home.Path("~/.wine"),
                                  {{uninstall, "DisplayName", "NFS Most Wanted"},
                                   {uninstall, "InstallLocation", folder + "\\"}})
                              .c_str()),
              0);
    const Located where = LocateIn(home);
    EXPECT_EQ(where.folder, home.Path("~/.wine-d/Apps/EA/NFS MW")) << where.message;
  }
  {  // Step 4: each launcher's prefix, the keys copy-installers and mod installers write.
    FakeHome home;
    const std::string user = "~/Games/user-key", ea = "~/.local/share/bottles/bottles/EA";
    prefix_with_drive_d(home, user);
    prefix_with_drive_d(home, ea);
    const std::string both =
        reg_add(home.Path(user), {{"HKCU\\Software\\EA GAMES\\Need for Speed Most Wanted",
                                   "Install Dir", folder}}) +
        " & " +
        reg_add(home.Path(ea), {{"HKLM\\Software\\Electronic Arts\\Need for Speed Most Wanted",
                                 "Install Dir", folder}}) +
        " & wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    const Located where = LocateIn(home);
    ASSERT_TRUE(where.choose) << where.message << where.folder;
    for (const std::string& line :
         {"Lutris (Wine prefix " + user + "): " + user + "-d/Apps/EA/NFS MW",
          "Bottles (Wine prefix " + ea + "): " + ea + "-d/Apps/EA/NFS MW"}) {
      EXPECT_NE(std::find(where.lines.begin(), where.lines.end(), line), where.lines.end())
          << line << "\n" << where.message;
    }
  }
}

// Twenty prefixes with the registry a booted Wine wrote (megabytes each), two
// of them with the game's key; the times go to the test's output.
TEST(RealWinePrefixes, TwentyPrefixesAreFoundQuickly) {
  const fs::path from = WineTemplate();
  if (from.empty()) GTEST_SKIP() << "VELTRASK_WINE_TEMPLATE names no booted Wine prefix";
  ASSERT_TRUE(fs::exists(from / "system.reg")) << "not a booted prefix: " << from;
  FakeHome home;
  // The template might hold the game's key already. Taking it out first makes sure that exactly
  // the two prefixes chosen below have it.
  const std::string booted = WithoutGameKey(ReadFile(from / "system.reg"));
  const std::string with_game = booted + "\n" + kGame32;
  std::vector<std::string> files;
  const char* places[] = {"~/Games/game-", "~/.local/share/bottles/bottles/b",
                          "~/.local/share/Steam/steamapps/compatdata/10", "~/Games/Heroic/Prefixes/default/h",
                          "~/.PlayOnLinux/wineprefix/p"};
  for (int i = 0; i < 20; ++i) {
    // The five places take turns, and the number keeps the names apart. Steam's place, at i % 5 ==
    // 2, needs pfx at the end. The key goes to i = 7, which is compatdata/107/pfx, and i = 13,
    // which is Heroic's default/h13.
    const std::string prefix = places[i % 5] + std::to_string(i) + (i % 5 == 2 ? "/pfx" : "");
    home.Prefix(prefix, i == 7 || i == 13 ? with_game : booted);
    files.push_back(home.Path(prefix + "/system.reg"));
  }
  using ms = std::chrono::duration<double, std::milli>;
  // Times the two steps apart: listing the candidates, then the quick look into all of them with
  // the full read of those that pass. The checks are EXPECT because ASSERT needs a function that
  // returns nothing, and this one returns its text.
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
    // Adds one for each file that may name the key, as true counts as 1.
    for (const std::string& file : files) may += SystemRegMayNameGameKey(file);
    EXPECT_EQ(may, 2);
    return std::to_string(ms(std::chrono::steady_clock::now() - start).count()) +
           " ms for the quick look alone";
  };
  // Out of the page cache first, as after a reboot (on file systems that honour it).
  for (const std::string& file : files) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The kernel drops only pages that are already on disk, so what was just written is flushed
    // before posix_fadvise asks for them to be dropped.
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  // The order counts: this first run reads the files back into the page cache, so the two after it
  // measure the warm case. The times are printed and not checked, since they depend on the
  // machine.
  const std::string cold = discover();
  const std::string warm = discover();
  const std::string quick = look();
  std::cout << "20 prefixes of " << booted.size() / 1024 << " KiB, 2 with the key: cold " << cold
            << "; warm " << warm << "; warm " << quick << "\n";
}

}  // namespace
}  // namespace veltrask::locate
