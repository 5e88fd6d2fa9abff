// The game locator: where the game's folder is, looked for in a fixed order,
// and what was found on the way, as data. It asks nothing and composes no
// sentence: the road (apply/find_game.h) asks the player where a choice is
// theirs, and the messages (messages/) say what was found.
//
// 1. The registry value "Install Dir" of each of game::kGameKeys in turn, read
//    as the reader reads it (Windows: the real registry; Linux: the default
//    prefix's system.reg and user.reg), first in the 32-bit view the game
//    writes to, then the HKEY_LOCAL_MACHINE keys in the other view (where a key
//    imported with a 64-bit registry editor lands).
// 2. The folder the player chose by hand in an earlier run (FolderMemory).
// 3. Windows: the folder of the program itself, then the folder above it.
//    Then the folders that the system's records point to (InstallRecords):
//    Uninstall entries and Start-menu shortcuts. Linux: the Uninstall entries
//    of the default prefix's registry (RegistryInstallRecords).
// 4. Linux, unless $WINEPREFIX chose the prefix: the game folders that the
//    usual launchers' records point to, the launchers' prefixes whose
//    registry names a usable folder (a game key or an Uninstall entry, as in
//    steps 1 and 3), and the copies of the game that the bounded look into
//    the usual folders found (PrefixFinder).
// In steps 3 (the records) and 4 each usable folder counts once (by
// FileSystems::DiskFolder); one is taken, among several the player chooses
// (the most recently used first: Findings::choices). A folder remembered in
// step 2 that is no longer usable is not replaced quietly: the player chooses
// also when one other folder is found.
// 5. Nothing found: the player may choose the folder in the folder picker
//    (UsableGameFolder tells whether the chosen one will do). The picker opens
//    at the folder the registry named, else at the one remembered from an
//    earlier run (Findings::picker_start).
// The first usable folder wins. A folder is usable when it holds
// FRONTEND\PLATFORMS with PlatformCrib.BIN in it, or with its backup
// b_PlatformCrib.BIN (a folder Veltrask worked in, whose active scene file was
// lost: the install puts it back). Nothing is written but the remembered
// folder (Remember), and nothing in a game's folder is opened: whether a file
// is there is told by FileSystem::FileExistsUnopened, so the search needs no
// folder's lock and can stand in the way of no other run's replace of a file
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/read_problem.h"
#include "files/filesystem.h"
#include "registry/registry.h"

namespace veltrask::locate {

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

// The folder chosen by hand, kept from one run to the next: the game's folder,
// as chosen or found, and its place.
class FolderMemory {
 public:
  virtual ~FolderMemory() = default;
  // The remembered place; nullopt when there is none or it cannot be read.
  virtual std::optional<Place> Load() = 0;
  // When the last Load found a place kept but could not read it: why.
  virtual std::optional<ReadProblem> Unreadable() const { return std::nullopt; }
  // Keeps `place` in place of the one before. Empty when done, else the
  // system's reason it could not be kept (the run goes on all the same).
  virtual std::string Save(const Place& place) = 0;
};

// A Wine prefix that a launcher keeps.
struct PrefixCandidate {
  // The launcher as players know it: one of kLaunchers' names.
  std::string launcher;
  // The prefix's folder (the one holding system.reg), as it was reached:
  // links in it are not resolved, trailing slashes are dropped.
  PrefixFolder prefix;
  // What the launcher calls the game or prefix: Lutris: the game's name in
  // pga.db, else its slug; Steam: the app's name in its appmanifest, else
  // "app " and the app id, or for a non-Steam game's prefix `non-Steam game
  // "<its name>"`; Heroic (a game's settings file): the game's id. Empty
  // otherwise.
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
  // a Lutris game's name, an Uninstall entry's DisplayName in quotes. May be
  // empty.
  std::string note;
  // The game's folder in its place's form: a folder of the Linux disk or the
  // Windows machine (prefix ""), or a Windows path on a prefix's drives.
  Place place;
  // The time of the exe, in seconds since 1970; 0 when not known.
  std::int64_t used = 0;
  // What the record itself holds where that says more than the folder: a
  // command line with arguments, a Windows path, a path relative to another
  // folder (`Exe "Z:\Games\NFS\speed.exe" -windowed`, `exe: speed.exe`); the
  // message names it beside the folder when the folder does not hold the
  // game. Empty otherwise.
  std::string recorded = {};
};

// FolderCandidate::launcher of a copy of the game that the bounded look found
// (Linux), which no record names.
constexpr const char* kCopiedGame = "Copied game";

// The launchers searched on Linux, in the order the search walks them
// (locate/launchers_wine.h): the names the not-found message lists, taken from
// the same table.
struct Launcher {
  const char* name;
  const char* where;  // as the message names it where it says more than the name: "(~/.wine)"
};
extern const std::vector<Launcher> kLaunchers;

// At most this many lines of one list are told, or kept where a list can
// grow with what a file holds (what could not be read; what was found but does
// not hold the game); the others are counted, and told as their number.
constexpr std::size_t kLinesTold = 20;

// The first kLinesTold items of a list, and how many more there are.
template <class T>
struct Bounded {
  std::vector<T> kept;
  std::size_t more = 0;

  std::size_t count() const { return kept.size() + more; }
  bool full() const { return kept.size() >= kLinesTold; }
  void Add(T item) {
    if (full()) {
      ++more;
    } else {
      kept.push_back(std::move(item));
    }
  }
};

// What the launchers' files and folders give (Linux).
struct LauncherFinds {
  // The folders the launchers' records point to, read before any prefix (a
  // deque: one file can hold 200,000 records, which a vector would copy as
  // it grows).
  std::deque<FolderCandidate> folders;
  // Every prefix found, in the launchers' order, each once.
  std::vector<PrefixCandidate> prefixes;
  // What could not be read: a launcher's file or folder that is there but
  // could not be read (or is past its size bound), and a library folder that
  // a launcher lists but that is not there. Each once, the first kLinesTold
  // of them, and the count of the others.
  Bounded<ReadProblem> unreadable;
  // The folders that the bounded look for a copy of the game found
  // (FindCopies), each once, after every prefix above was found.
  std::deque<FolderCandidate> copies = {};
};

// The prefixes and game folders the usual launchers keep (Linux). Abstract
// for tests.
class PrefixFinder {
 public:
  virtual ~PrefixFinder() = default;
  virtual LauncherFinds Find() = 0;
  // False when the prefix's registry certainly has no game key in either view
  // (a quick look that does not parse it); true when it may have one. False
  // too when it cannot be read; *unreadable then says why, else it is left as
  // it is.
  virtual bool MayHoldGameKey(const PrefixFolder& prefix,
                              std::optional<ReadProblem>* unreadable) = 0;
};

// The system's records of an installed game (Windows): Uninstall entries and
// Start-menu shortcuts. Abstract for tests.
class InstallRecords {
 public:
  virtual ~InstallRecords() = default;
  // The folders the records point to, in the order they were read.
  virtual std::vector<FolderCandidate> Records() = 0;
};

// Why a folder that does not exist cannot be reached, where more is known
// than that (FileSystems::WhyUnreachable).
struct Unreachable {
  enum class Why {
    kNone,                   // nothing more is known
    kNoDrive,                // the prefix has no drive `drive`
    kDriveUnreadable,        // its link could not be looked at: `reason`
    kDriveTargetMissing,     // it points to `target`, which is not there
    kDriveTargetUnreadable,  // it points to `target`, which could not be looked at: `reason`
    kNotMounted,             // `missing`: a drive's mount point that is not there
  };
  Why why = Why::kNone;
  PrefixFolder prefix;
  char drive = 0;  // the drive's letter, in capitals
  std::string target;
  std::string reason;
  MissingOnTheWay missing;
};

// The file system for the folders of each place.
class FileSystems {
 public:
  virtual ~FileSystems() = default;
  // Valid for the locator's caller's lifetime; paths in the place's form.
  virtual files::FileSystem& For(const PrefixFolder& prefix) = 0;
  // The folder of `place` as the folder picker takes it (Linux: the disk's
  // own path; Windows: as it is). Empty when it has none.
  virtual std::string PickerPath(const Place& place) = 0;
  // The folder of `place` as the player finds it on the disk, links
  // resolved, so that two ways to one folder give one text (Linux: the real
  // path; Windows: the full path). PickerPath's when it cannot be resolved.
  virtual std::string DiskFolder(const Place& place) { return PickerPath(place); }
  // Why the folder of `place`, which does not exist, cannot be reached, where
  // more is known than that (a drive of the prefix that points nowhere, a
  // mount point that is not there); kNone otherwise.
  virtual Unreachable WhyUnreachable(const Place& place) {
    (void)place;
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
  // Linux: the command line's --prefix named the default prefix.
  bool prefix_given = false;
  // Linux: the places are Wine prefixes and the disk's own folders, and the
  // commands a message suggests are typed into sh (Windows: into cmd).
  bool wine = false;
  RegistryViews* registry = nullptr;
  FolderMemory* memory = nullptr;
  std::vector<std::string> program_folders;  // step 3, in order (Windows)
  InstallRecords* records = nullptr;          // step 3, after the program's folders (Windows)
  PrefixFinder* prefixes = nullptr;
  // Linux: the home folder, which the window shows as "~".
  std::string home;
  FileSystems* files = nullptr;
};

// Which step found the game.
enum class LocatorStep {
  kRegistry,           // 1, the 32-bit view
  kRegistryOtherView,  // 1, the other view
  kRemembered,         // 2
  kProgramFolder,      // 3
  kInstallRecord,      // 3, the one folder an Uninstall entry or a shortcut gives
  kLauncherFolder,     // 4, the one folder a launcher's record points to
  kLauncherPrefix,     // 4, the one prefix found
  kCopiedFolder,       // 4, the one copy that the bounded look found
  kChosenPrefix,       // 3 (Windows) or 4, chosen among several
  kPicked,             // 5, chosen in the folder picker
};

// Why a folder is not the game's (WhatIsMissing).
struct Lack {
  enum class Why {
    kNone,                 // it is usable
    kNoFolder,             // the folder does not exist
    kFile,                 // it is a file, not a folder
    kNoPlatformsFolder,    // the folder `platforms` does not exist
    kNoActiveScene,        // `platforms` has no PlatformCrib.BIN
    kActiveSceneNotAFile,  // `platforms`PlatformCrib.BIN is not a regular file
    kActiveSceneUnknown,   // `platforms`PlatformCrib.BIN could not be looked at: `reason`
    kUnreachable,          // the folder does not exist, and `unreachable` says why
  };
  Why why = Why::kNone;
  std::string platforms;  // the platforms folder, as PlatformsDirOf gives it
  std::string reason;
  Unreachable unreachable;

  bool usable() const { return why == Why::kNone; }
};

// What the registry of one view gave in step 1.
struct RegistryRead {
  enum class Result {
    kNamed,        // a full folder path: `folder`
    kNoValue,      // the key, its file or the value is not there, or the value is empty
    kTooLong,      // longer than the reader reads
    kUnreadable,   // the read failed: `reason` (the system's text) or `problem`, `status`
    kNotAFolder,   // not a full folder path: `folder` is the value as far as it is text
  };
  Result result = Result::kNoValue;
  bool no_key = false;  // kNoValue: the key or its file is not there
  std::string folder;
  std::string reason;
  std::optional<ReadProblem> problem;  // kUnreadable from a registry file that could not be read
  long status = 0;
};

// Step 1, where it gave no usable folder.
struct RegistryFinding {
  // What to tell of each view, the 32-bit one first: the keys that name a
  // folder (with what it lacks and where it is on the disk), and the 32-bit
  // view's read of the installer's key when none names one. Empty: nothing to
  // tell.
  struct ViewRead {
    bool other = false;  // the other (64-bit) view
    std::string key;     // which of game::kGameKeys
    RegistryRead read;
    Lack lack;            // kNamed
    std::string on_disk;  // kNamed, on a Wine prefix's drives: the folder on the disk
  };
  std::vector<ViewRead> views;
  // The default prefix holds no system.reg: it is told as no prefix at all.
  bool not_a_prefix = false;
  // ... and is no folder at all: a default ~/.wine that is not there is no
  // fault, and is not told; one the player named is told as not there.
  bool no_folder = false;
  PrefixFolder prefix;             // the place read
  bool from_environment = false;   // $WINEPREFIX named it
  bool given = false;              // --prefix named it
};

// Step 2, where it gave no usable folder.
struct MemoryFinding {
  enum class Result {
    kNone,        // nothing remembered: nothing to tell
    kUnreadable,  // the settings file is there but could not be read: `problem`
    kOtherPrefix, // remembered in another prefix than $WINEPREFIX names: passed over
    kUnusable,    // no longer usable: `lack`
  };
  Result result = Result::kNone;
  std::optional<ReadProblem> problem;
  Place place;
  Lack lack;
  std::string on_disk;  // kUnusable, on a Wine prefix's drives: the folder on the disk
};

// A folder that a record points to, found not to hold the game.
struct RecordLine {
  std::string launcher, note;
  std::string disk_folder;  // the folder on the disk; the record's folder where it has none
  Lack lack;
  std::string recorded = {};  // FolderCandidate::recorded
};

// A launcher's prefix found not to hold the game.
struct PrefixLine {
  PrefixCandidate candidate;
  // Its registry names a folder that will not do: the first such folder and
  // what it lacks; nullopt when it names none, or was not read.
  std::optional<std::string> named;
  Lack lack;
};

// A line of what the records and launchers gave that holds no game: a
// record's folder or a prefix.
struct FoundLine {
  std::optional<RecordLine> record;
  std::optional<PrefixLine> prefix;
};

// A usable game folder found in step 3 (Windows) or 4.
struct Candidate {
  std::string launcher, note;  // where it came from
  Place place;
  std::int64_t used = 0;
  std::string disk_folder;  // the folder on the disk; empty where it has none
  // How it was found: kLauncherFolder or kInstallRecord (a record points to
  // it: FolderCandidate), kLauncherPrefix (a prefix's registry), or
  // kCopiedFolder (the bounded look).
  LocatorStep found_by = LocatorStep::kLauncherPrefix;
};

// What the search found.
struct Findings {
  // A usable folder, decided: the search ends there.
  bool found = false;
  LocatorStep step = LocatorStep::kRegistry;
  Place place;           // found: the game's folder, in its place's form
  std::string launcher;  // steps 3 (a record) and 4: where it came from; else empty
  // Found in steps 3 and 4: what the launcher or the record calls the game
  // (Candidate::note); may be empty.
  std::string note;
  // Found in step 1: the key that names the folder (one of game::kGameKeys).
  std::string registry_key;
  // Found: the game's folder on the disk (FileSystems::DiskFolder): on Linux
  // the real path, whatever place it was found in.
  std::string disk_folder;

  // Not found, but usable folders to choose among (several, or one while the
  // remembered folder is no longer usable), the most recently used first.
  std::vector<Candidate> choices;

  // What was looked at, for the message of a search that found nothing.
  RegistryFinding registry;
  MemoryFinding memory;
  std::vector<std::string> program_folders;  // step 3's folders, when none holds the game
  // Step 3's records were read: Windows' Uninstall entries and Start menu, or
  // on Linux the default prefix's Uninstall entries (`records_prefix`).
  bool records_searched = false;
  PrefixFolder records_prefix;
  // Step 3's records that name the game but hold no game.
  Bounded<RecordLine> records;
  bool launchers_searched = false;  // step 4 ran
  bool copies_searched = false;     // step 4's bounded look ran
  Bounded<FoundLine> launcher_lines;  // step 4: what was found and does not hold the game
  Bounded<ReadProblem> unreadable;    // step 4: what could not be read

  // Where the folder picker opens, as the picker takes it: the folder the
  // registry named, else the one chosen in an earlier run; empty for none.
  std::string picker_start;
  // Not found: the folders the picker offers as its places
  // (apply::Dialogs::PickFolder): the default prefix where it is one, the
  // prefix of the remembered folder that is no longer usable, the launchers'
  // prefixes (their records' too) by their last use, each once, the first
  // kLinesTold of them; then ~/Games (Lutris' and Heroic's folder for games).
  std::vector<std::string> picker_places;
  // The registry keys whose path the reader found malformed (its box says so).
  std::vector<std::string> malformed_key_paths;
  // The home folder (Linux), shown as "~" in what is said of folders.
  std::string home;
};

// The installed programs that the registry of `prefix` lists (step 3 on
// Linux, and in each launcher's prefix in step 4): the entries of
// game::kUninstallKey below HKEY_LOCAL_MACHINE in the 32-bit view and then in
// the other view, then below HKEY_CURRENT_USER, whose DisplayName names the
// game (game::NamesTheGame): the folder game::UninstallFolder gives, on the
// prefix's drives; launcher "Installed programs", note the DisplayName in
// quotes. An entry seen in both views (a 32-bit prefix has one) counts once.
// A key or value that cannot be read is passed over.
std::vector<FolderCandidate> RegistryInstallRecords(RegistryViews& views, const PrefixFolder& prefix);

// Runs steps 1 to 4 in order; asks nothing, writes nothing.
Findings Search(LocatorSources& sources);

// Keeps `place` as the folder chosen by hand (FolderMemory::Save): empty when
// done or when there is no memory, else the system's reason it could not be
// kept.
std::string Remember(LocatorSources& sources, const Place& place);

// Whether `game_folder` (in the form `fs` takes) is usable (see above), and
// if not, what is missing in it. The platforms folder is PlatformsDirOf's.
Lack WhatIsMissing(files::FileSystem& fs, const std::string& game_folder);

// `chosen` (in the form `fs` takes) as a game folder: itself when usable, or,
// when it is the FRONTEND\PLATFORMS folder of a usable game folder, the folder
// two above it. Empty when neither is usable; *lack then says what `chosen`
// lacks as a game folder (as WhatIsMissing says it).
std::string UsableGameFolder(files::FileSystem& fs, const std::string& chosen, Lack* lack);

}  // namespace veltrask::locate
