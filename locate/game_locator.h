// The game locator: where the game's folder is, looked for in a fixed order.
//
// 1. The registry value "Install Dir" of game::kGameKeyPath, read as the reader reads
//    it (Windows: the real registry; Linux: the default prefix's system.reg),
//    first in the 32-bit view the game writes to, then in the other view (where
//    a key imported with a 64-bit registry editor lands).
// 2. The folder the player chose by hand in an earlier run (FolderMemory).
// 3. Windows: the folder of the program itself, then the folder above it.
//    Then the folders that the system's records point to (InstallRecords):
//    Uninstall entries and Start-menu shortcuts.
// 4. Linux, unless $WINEPREFIX chose the prefix: the game folders that the
//    usual launchers' records point to and the launchers' prefixes whose
//    registry names a usable folder (PrefixFinder).
// In steps 3 (the records) and 4 each usable folder counts once (by
// FileSystems::DiskFolder); one is taken, among several the player chooses
// (the most recently used first), and that choice is remembered. A folder
// remembered in step 2 that is no longer usable is not replaced quietly: the
// player is asked also when one other folder is found.
// 5. The player is told where Veltrask looked and asked whether to choose the
//    folder; the platform's folder picker then runs until a usable folder is
//    chosen (it is remembered) or the player cancels. It opens at the folder
//    the registry named, else at the one remembered from an earlier run, else
//    where the picker starts by itself (Dialogs::PickFolder); after a folder
//    that is not the game's, at that folder.
// The first usable folder wins. A folder is usable when it holds
// FRONTEND\PLATFORMS with PlatformCrib.BIN in it, or with its backup
// b_PlatformCrib.BIN (a folder Veltrask worked in, whose active scene file was
// lost: the install puts it back). Nothing is written but the remembered
// folder, and nothing in a game's folder is opened: whether a file is there is
// told by FileSystem::FileExistsUnopened, so the search needs no folder's lock
// and can stand in the way of no other run's replace of a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "locate/dialogs.h"
#include "registry/registry.h"
#include "swap/filesystem.h"

namespace veltrask::locate {

// Where a folder lives. On Windows there is one place, the machine (prefix
// ""). On Linux a folder is a Windows path on the drives of a Wine prefix (its
// folder), or, with prefix "", a folder of the disk itself ("/home/u/NFS").
using PrefixFolder = std::string;

// The registry of one place, in each view. Abstract so that the locator runs
// over a fake registry.
class RegistryViews {
 public:
  virtual ~RegistryViews() = default;
  enum class View {
    k32,     // what a 32-bit program reads: the game's own view
    kOther,  // Windows: KEY_WOW64_64KEY; a 64-bit prefix: without Wow6432Node
  };
  // The registry of `prefix` seen in `view`, valid until the next call; nullptr
  // when `prefix` has no such view (a 32-bit prefix has no other view).
  virtual registry::RegistryAccess* Open(const PrefixFolder& prefix, View view) = 0;
};

// The folder chosen by hand, kept from one run to the next.
class FolderMemory {
 public:
  virtual ~FolderMemory() = default;
  struct Entry {
    std::string folder;  // the game's folder, as chosen or found
    PrefixFolder prefix;  // where that folder lives
  };
  // The remembered entry; nullopt when there is none or it cannot be read.
  virtual std::optional<Entry> Load() = 0;
  // When the last Load found an entry kept but could not read it: why, as
  // the end of a sentence ("<file>: not a regular file (a FIFO)"); else empty.
  virtual std::string Unreadable() const { return {}; }
  // Keeps `entry` in place of the one before. Empty when done, else the
  // system's reason it could not be kept (the run goes on all the same).
  virtual std::string Save(const Entry& entry) = 0;
};

// A Wine prefix that a launcher keeps.
struct PrefixCandidate {
  // The launcher as players know it: "Wine", "Lutris", "Bottles", "Steam",
  // "Heroic", "PlayOnLinux", "winetricks", "CrossOver", "PortProton",
  // "Faugus" or "umu".
  std::string launcher;
  // The prefix's folder (the one holding system.reg), as it was reached:
  // links in it are not resolved, trailing slashes are dropped.
  PrefixFolder prefix;
  // What the launcher calls the game or prefix, where that costs nothing more
  // to read: Lutris (a game's settings file): the game's slug; Steam: "app "
  // and the app id, or for a non-Steam game's prefix `non-Steam game "<its
  // name>"`; Heroic (a game's settings file): the game's id. Empty otherwise.
  std::string note = {};
  // When the prefix was last used, in seconds since 1970: the time of Proton's
  // pfx.lock beside it, else of its system.reg; 0 when not known.
  std::int64_t used = 0;
};

// A game folder that a record of a launcher or of the system points to (the
// folder of the game's exe that it starts), for a copy that no registry
// names: a Steam shortcut, a Lutris game's exe, a Windows Uninstall entry.
struct FolderCandidate {
  // Where it came from, in the player's words: "Steam", "Lutris", "Heroic",
  // "Bottles", "Faugus"; Windows: "Installed programs", "Start menu".
  std::string launcher;
  // What that record calls the game: `non-Steam game "Most Wanted (2005)"`,
  // a Lutris slug, an Uninstall entry's DisplayName in quotes. May be empty.
  std::string note;
  // Where `folder` lives: "" for a folder of the Linux disk or the Windows
  // machine, else the prefix on whose drives the Windows path `folder` lies.
  PrefixFolder prefix;
  std::string folder;  // the game's folder, in its place's form
  // The time of the exe, in seconds since 1970; 0 when not known.
  std::int64_t used = 0;
};

// At most this many lines of one list are told, or kept where a list can
// grow with what a file holds (what could not be read; what was found but does
// not hold the game); the others are counted, and told as their number.
constexpr std::size_t kLinesTold = 20;

// What the launchers' files and folders give (Linux).
struct LauncherFinds {
  // The folders the launchers' records point to, read before any prefix (a
  // deque: one file can hold 200,000 records, which a vector would copy as
  // it grows).
  std::deque<FolderCandidate> folders;
  // Every prefix found, in the launchers' order, each once.
  std::vector<PrefixCandidate> prefixes;
  // What could not be read, one line each: "<path>: <the system's reason>"
  // for a launcher's file or folder that is there but could not be read (or
  // is past its size bound), and a library folder that a launcher lists but
  // that is not there ("Steam library /run/media/deck/SD (listed in ...): not
  // mounted"). Each line once, the first kLinesTold of them;
  // `unreadable_more` counts the others.
  std::vector<std::string> unreadable;
  std::size_t unreadable_more = 0;
};

// The prefixes and game folders the usual launchers keep (Linux). Abstract
// for tests.
class PrefixFinder {
 public:
  virtual ~PrefixFinder() = default;
  virtual LauncherFinds Find() = 0;
  // False when the prefix's registry certainly has no game key in either view
  // (a quick look that does not parse it); true when it may have one. False
  // too when it cannot be read; *unreadable then says why ("<path>: <the
  // system's reason>"), else it is left as it is.
  virtual bool MayHoldGameKey(const PrefixFolder& prefix, std::string* unreadable) = 0;
};

// The system's records of an installed game (Windows): Uninstall entries and
// Start-menu shortcuts. Abstract for tests.
class InstallRecords {
 public:
  virtual ~InstallRecords() = default;
  // The folders the records point to, in the order they were read.
  virtual std::vector<FolderCandidate> Records() = 0;
};

// The file system for the folders of each place.
class FileSystems {
 public:
  virtual ~FileSystems() = default;
  // Valid for the locator's caller's lifetime; paths in the place's form.
  virtual swap::FileSystem& For(const PrefixFolder& prefix) = 0;
  // `folder` of `prefix` as the folder picker takes it (Linux: the disk's own
  // path; Windows: as it is). Empty when it has none.
  virtual std::string PickerPath(const PrefixFolder& prefix, const std::string& folder) = 0;
  // `folder` of `prefix` as the player finds it on the disk, links resolved,
  // so that two ways to one folder give one text (Linux: the real path;
  // Windows: the full path). PickerPath's when it cannot be resolved.
  virtual std::string DiskFolder(const PrefixFolder& prefix, const std::string& folder) {
    return PickerPath(prefix, folder);
  }
  // Why `folder` of `prefix`, which does not exist, cannot be reached, where
  // more is known than that: "drive D: of the prefix <p> points to /media/x,
  // which is not there", "/run/media/deck/SD is not mounted". Empty otherwise.
  virtual std::string Unreachable(const PrefixFolder& prefix, const std::string& folder) {
    (void)prefix;
    (void)folder;
    return {};
  }
};

// What the locator works with. The pointers may be null where a platform has
// no such source (Windows: no prefixes; Linux: no program folders).
struct LocatorSources {
  // The place that step 1 reads: Windows ""; Linux $WINEPREFIX, else ~/.wine.
  PrefixFolder default_prefix;
  // Linux: the default prefix came from $WINEPREFIX, the player's explicit
  // choice: no other prefix is searched.
  bool prefix_from_environment = false;
  RegistryViews* registry = nullptr;
  FolderMemory* memory = nullptr;
  std::vector<std::string> program_folders;  // step 3, in order (Windows)
  InstallRecords* records = nullptr;          // step 3, after the program's folders (Windows)
  PrefixFinder* prefixes = nullptr;
  // Linux: the home folder, shown as "~" in the lines of the chooser.
  std::string home;
  FileSystems* files = nullptr;
};

// Which step found the game.
enum class LocatorStep {
  kRegistry,           // 1, the 32-bit view
  kRegistryOtherView,  // 1, the other view
  kRemembered,         // 2
  kProgramFolder,      // 3
  kInstallRecord,      // 3, the one folder an Uninstall entry or a shortcut gives (Windows)
  kLauncherFolder,     // 4, the one folder a launcher's record points to
  kLauncherPrefix,     // 4, the one prefix found
  kChosenPrefix,       // 3 (Windows) or 4, chosen among several
  kPicked,             // 5, chosen in the folder picker
};

// A few words for the step: "the registry", "the folder remembered from an
// earlier run", ...
const char* DescribeStep(LocatorStep step);

// A usable game folder found in step 3 (Windows) or 4: one a prefix's
// registry names, or one a record points to.
struct PrefixGame {
  // launcher and note: where it came from; prefix: where the folder lives
  // ("" for a folder of the disk or the machine); used: its time.
  PrefixCandidate candidate;
  std::string game_folder;  // in its place's form: a Windows path on the prefix's drives
  // The line the chooser shows: where it came from, then the folder on the
  // disk with the home folder as "~" ("Lutris, nfs: ~/Games/nfs/drive_c/NFS").
  std::string line = {};
  bool from_record = false;  // a record points to it (FolderCandidate)
};

struct GameLocation {
  bool found = false;

  // found:
  LocatorStep step = LocatorStep::kRegistry;
  std::string game_folder;  // in its place's form, as the registry or the player gave it
  PrefixFolder prefix;      // its place
  std::string launcher;     // steps 3 (a record) and 4: where it came from; else empty
  swap::FileSystem* fs = nullptr; // the file system of that place (from FileSystems)
  // Why the folder chosen in this run could not be remembered (the system's
  // text); empty when it was, or nothing was to be remembered.
  std::string remember_error;

  // not found:
  // - the player said No or cancelled: `declined`, and `message` is empty
  //   (everything was said in the dialogs);
  // - a question could not be asked (Reply::kNotAsked): `unasked` says which,
  //   and `message` says where Veltrask looked and what it would have asked.
  bool declined = false;
  enum class Question { kNone, kWhichPrefix, kWhetherToPick, kPickFolder };
  Question unasked = Question::kNone;
  std::string message;
  std::vector<PrefixGame> choices;  // kWhichPrefix: the prefixes to choose from
};

// Runs the steps in order with `dialogs` for step 4's choice and step 5.
GameLocation LocateGame(LocatorSources& sources, Dialogs& dialogs);

// Whether `game_folder` (in the form `fs` takes) is usable (see above): empty
// when it is,
// else what is missing in it, as the end of a sentence: "the folder does not
// exist", "it is a file, not a folder", "the folder <platforms folder> does
// not exist", "<platforms folder>
// has no PlatformCrib.BIN", "<platforms folder>PlatformCrib.BIN is not a
// regular file" (a folder, a FIFO, a device, a link to one or to nothing),
// "<platforms folder>PlatformCrib.BIN could not be looked at: <the system's
// reason>". The platforms folder is PlatformsDirOf's.
std::string WhatIsMissing(swap::FileSystem& fs, const std::string& game_folder);

// `folder` as the player is told it where they may have to fix it: as it is,
// then, when `on_disk` (its path on the disk: Linux, where a Wine prefix's
// drive holds it) is another folder than `folder` (final separators aside),
// "On the disk: <on_disk>" on a line of its own.
std::string WithDiskPath(const std::string& folder, const std::string& on_disk);

// `chosen` (in the form `fs` takes) as a game folder: itself when usable, or,
// when it is the FRONTEND\PLATFORMS folder of a usable game folder, the folder
// two above it. Empty when neither is usable; *missing then says what
// `chosen` lacks as a game folder (as WhatIsMissing says it).
std::string UsableGameFolder(swap::FileSystem& fs, const std::string& chosen, std::string* missing);

}  // namespace veltrask::locate
