/*
 * Searches for the game's folder on made-up machines and compares the step that found it, the
 * questions put to the player and the folder remembered with what each situation calls for. A
 * World ties fake registries, in-memory disks and launcher records to the sources that the search
 * reads; a setup function fills it before the search starts. Most tests then go through
 * apply::FindGame with dialogs whose answers were queued beforehand, while one calls Search
 * directly and renders its findings as text. The sources and the fakes hold plain pointers into
 * the World, so it has to stay in place until the results are checked.
 */
#include "locate/game_locator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "apply/find_game.h"
#include "base/text.h"
#include "messages/kinds.h"
#include "messages/not_found.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/scripted_dialogs.h"

namespace veltrask::locate {
namespace {

using files::FileSystem;
using files::FileTest;
using files::FsError;
using files::FsResult;
using files::Presence;
using testing::FakeRegistry;
using apply::FoundGame;
using messages::Question;
using testing::ScriptedAnswer;
using View = RegistryViews::View;

constexpr registry::RootKey kHklm = registry::kLocalMachine;
const std::string& kGameKey = testing::kGameSubkey;

// The expected messages below spell this path out as /home/p, so a change here has to be made in
// those texts too. kWine is built from it and therefore has to stay after it: strings at namespace
// scope in one source file are initialised in the order they are written.
const std::string kHome = "/home/p";
const std::string kWine = kHome + "/.wine";

// What the places tell of a folder on a drive's mount point that is not there,
// and of a file that could not be read.
Unreachable NotMounted(const std::string& mount_point) {
  // The reason is set in two places: `why` for the folder as a whole, and `missing` for the part
  // of the path that stopped the look. The Steam library case further down takes `missing` alone.
  // The mount point is what the message prints, as in "/run/media/deck/SD is not mounted".
  Unreachable why;
  why.why = Unreachable::Why::kNotMounted;
  why.missing = {MissingOnTheWay::Why::kNotMounted, mount_point, {}};
  return why;
}
// Sets the path and the reason and leaves the other fields at their defaults. A message shows the
// two as "path: reason", for example "/x/0: Denied".
ReadProblem Refused(const std::string& path, const std::string& reason) {
  ReadProblem problem;
  problem.path = path;
  problem.reason = reason;
  return problem;
}

// Folders and files by path, separators and letter case aside; records what
// was asked. The locator only looks.
class MemoryFs : public FileSystem {
 public:
  // The two flags give the states of a game folder that the search must tell apart: scene file
  // there, backup alone, or a platforms folder with neither. Callers may pass the folder with its
  // trailing separator; the double separator that this makes before FRONTEND is collapsed by Key.
  void AddGame(const std::string& folder, bool crib = true, bool backup = false) {
    folders.insert(Key(folder));
    folders.insert(Key(folder + "\\FRONTEND\\PLATFORMS"));
    if (crib) files.insert(Key(folder + "\\FRONTEND\\PLATFORMS\\PlatformCrib.BIN"));
    if (backup) files.insert(Key(folder + "\\FRONTEND\\PLATFORMS\\b_PlatformCrib.BIN"));
  }
  // Adding a file also makes the folders above it exist, because IsFolder derives them from the
  // names kept here. Removing the file takes such a folder away again unless it was added by
  // itself.
  void AddFile(const std::string& path) { files.insert(Key(path)); }
  // The locator looks before any lock is had: it opens nothing, so that its
  // look cannot stand in the way of another run's replace of a file there.
  FileTest FileExists(const std::string& path) override {
    // The failure is recorded but does not stop the test, and the true answer is still given, so
    // the rest of the case runs on and shows its own results.
    ADD_FAILURE() << "the locator opens " << path << " (FileExists) to look at it";
    return FileExistsUnopened(path);
  }
  FileTest FileExistsUnopened(const std::string& path) override {
    // Checked before the folders and files, so a path in `unknown` is reported as denied whether
    // or not it was also added. The text "Denied." turns up again in the message expected for the
    // case of the platforms folder that cannot be looked in.
    if (unknown.count(Key(path))) return {Presence::kUnknown, {FsError::kAccessDenied, "Denied."}};
    if (IsFolder(Key(path))) {
      // A folder in the place of a file is told apart from nothing being there, so a caller can
      // give the right reason.
      return {Presence::kNotAFile, {}, FileKind::kFolder, FileKind::kFolder};
    }
    return {files.count(Key(path)) ? Presence::kPresent : Presence::kAbsent, {}};
  }
  // Does not consult `unknown`: a denied look can be staged for a file test but not for this one.
  bool FolderExists(const std::string& path) override { return IsFolder(Key(path)); }
  // Besides failing the test, this returns an error, so that the caller does not go on as if a
  // copy had been made. The other forbidden operations that have a result do the same.
  FsResult CopyFile(const std::string&, const std::string&) override {
    ADD_FAILURE() << "the locator copies nothing";
    return {FsError::kOther, "no"};
  }
  // Passes through CopyFile, as KeepFile does, so that every way of copying is reported by the
  // same failure.
  FsResult CopyFileIfAbsent(const std::string& source, const std::string& destination) override {
    return CopyFile(source, destination);
  }
  FsResult KeepFile(const std::string& source, const std::string& destination) override {
    return CopyFile(source, destination);
  }
  FsResult ListFolder(const std::string&, std::vector<std::string>*) override {
    ADD_FAILURE() << "the locator lists no folder";
    return {FsError::kOther, "no"};
  }
  void RemoveLeftoverCopies(const std::string&, const std::vector<std::string>&) override {
    ADD_FAILURE() << "the locator removes nothing";
  }
  FsResult FileSize(const std::string&, std::uint64_t*) override {
    ADD_FAILURE() << "the locator reads no size";
    return {FsError::kOther, "no"};
  }
  FsResult OpenToRead(const std::string&, files::OpenedFile*) override {
    ADD_FAILURE() << "the locator opens no file";
    return {FsError::kOther, "no"};
  }
  FsResult SameBytes(const std::string&, const std::string&, bool*) override {
    ADD_FAILURE() << "the locator compares no files";
    return {FsError::kOther, "no"};
  }
  FsResult BeginsWith(const std::string&, const std::string&, bool*) override {
    ADD_FAILURE() << "the locator compares no files";
    return {FsError::kOther, "no"};
  }
  FsResult LockFolder(const std::string&, std::unique_ptr<files::FolderLock>*) override {
    ADD_FAILURE() << "the locator locks nothing";
    return {FsError::kOther, "no"};
  }
  FsResult ProbeWrite(const std::string&) override {
    ADD_FAILURE() << "the locator writes nothing";
    return {FsError::kOther, "no"};
  }
  // Asking for this folder is allowed and fails nothing; the answer is that there is none.
  std::optional<std::string> VirtualStoreFolder(const std::string&) override {
    return std::nullopt;
  }

  // Tests also insert into and clear these sets directly. A name inserted by hand must already be
  // in the form that Key returns: backslashes, lower case, no separator at the end, such as
  // "c:\\games\\nfs". The lookups convert only the path they are asked about, so a name in another
  // form would not be found.
  std::set<std::string> folders, files, unknown;  // unknown: cannot be tested

 private:
  // A folder added, or one that holds what was added.
  bool IsFolder(const std::string& key) const {
    // Takes a key, not a raw path; the callers convert first.
    if (folders.count(key)) return true;
    for (const std::set<std::string>* names : {&folders, &files}) {
      for (const std::string& name : *names) {
        // The character after the match must be a separator, so that part of a name does not count
        // as a folder: with "c:\\games\\nfs" added, "c:\\games" is a folder but "c:\\game" is not,
        // since an "s" follows. The size is compared first, which keeps the index within the name.
        if (name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
            name[key.size()] == '\\') {
          return true;
        }
      }
    }
    return false;
  }

  // Brings the spellings of one path to a single key: "C:\\Games\\NFS\\" and "c:/games//nfs" both
  // become "c:\\games\\nfs". Additions and lookups must both go through it, or the same folder
  // would count as two.
  static std::string Key(std::string path) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    std::string key;
    for (char c : path) {
      // Skips a separator that follows another one. Slashes were already turned into backslashes
      // above, so mixed runs such as "/\\" collapse as well.
      if (c == '\\' && !key.empty() && key.back() == '\\') continue;
      key += c;
    }
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return FoldCase(key);
  }
};

// One machine or home: the places with their registries and disks.
struct World {
  // The sources and the dialogs' results point to this object, and it in turn is handed plain
  // pointers to the registries and disks below. They are owned by the maps through unique_ptr, so
  // their addresses hold while more are added.
  testing::FakePlaces places;
  std::map<std::string, std::unique_ptr<FakeRegistry>> registries;  // by "prefix|view"
  std::map<std::string, std::unique_ptr<MemoryFs>> disks;           // by prefix
  LocatorSources sources;

  // Windows: one place, and the program's folders; Linux: the default prefix
  // ~/.wine and the launchers' prefixes. Neither registry has the key.
  explicit World(bool linux) {
    // These fields are set before the calls to Disk and NoKey below, which use default_prefix as
    // their key.
    sources.default_prefix = linux ? kWine : "";
    sources.home = linux ? kHome : "";
    sources.registry = &places;
    sources.files = &places;
    sources.memory = &places;
    // The disks and both registry views are registered up front, so that a setup which adds
    // nothing still describes a whole machine on which the search can run to its end.
    Disk("");
    Disk(sources.default_prefix);
    NoKey(sources.default_prefix, View::k32);
    NoKey(sources.default_prefix, View::kOther);
    if (linux) {
      // This one file also makes ~/.wine exist as a folder, since IsFolder derives it from the
      // path. Cases that clear the disk's files thereby take away the whole prefix folder, not
      // just its registry file.
      Disk("").AddFile(kWine + "/system.reg");  // a booted prefix
      sources.prefixes = &places;
    } else {
      // The order matters: the program's own folder comes before the one above it, and the
      // messages list them in this order.
      sources.program_folders = {"C:\\Tools\\Veltrask\\", "C:\\Tools\\"};
      sources.records = &places;
    }
  }
  // A copy's sources would still point to the places of the World it was copied from.
  World(const World&) = delete;
  // Creates and registers the disk on the first call for a prefix and returns the same one
  // afterwards, so setups can call it repeatedly to add to one disk. A call whose result is
  // dropped is there to register an empty disk.
  MemoryFs& Disk(const std::string& prefix) {
    auto& disk = disks[prefix];
    if (!disk) {
      disk = std::make_unique<MemoryFs>();
      places.SetFiles(prefix, disk.get());
    }
    return *disk;
  }
  // The registry of `prefix` in `view` names `folder` ("": the key without the value).
  void Names(const std::string& prefix, View view, const std::string& folder) {
    // Replaces the registry that the view had, such as the empty one from the constructor. The old
    // object is destroyed by the assignment, so SetRegistry has to follow in order that the places
    // point to the new one. A second call for the same view starts afresh and does not add to the
    // first.
    auto& reg = registries[prefix + (view == View::k32 ? "|32" : "|other")];
    reg = std::make_unique<FakeRegistry>();
    reg->AddKey(kHklm, kGameKey);
    if (!folder.empty()) reg->Set(kHklm, kGameKey, "Install Dir", FakeRegistry::String(folder));
    places.SetRegistry(prefix, view, reg.get());
  }
  // An empty registry for a view that exists.
  void NoKey(const std::string& prefix, View view) {
    auto& reg = registries[prefix + (view == View::k32 ? "|32" : "|other")];
    reg = std::make_unique<FakeRegistry>();
    places.SetRegistry(prefix, view, reg.get());
  }
  // Linux: a launcher's prefix whose registry (32-bit view) names a game that
  // is there.
  void LauncherGame(const std::string& launcher, const std::string& prefix,
                    const std::string& folder, std::int64_t used = 0) {
    // The order of the calls is the order in which the chooser lists prefixes whose `used` is
    // equal; the cases that pick a line by its number rely on it. The game goes on the prefix's
    // own disk, under its drive letter path.
    places.candidates.push_back({launcher, prefix, "", used});
    Names(prefix, View::k32, folder);
    Disk(prefix).AddGame(folder);
  }
  // A game folder that a launcher's record (Linux) or an install record
  // (Windows) points to; `game`: it holds the game.
  void Pointer(const std::string& launcher, const std::string& note, const std::string& folder,
               bool game = true, std::int64_t used = 0) {
    (sources.prefixes != nullptr ? places.folders : places.records)
        .push_back({launcher, note, {"", folder}, used});
    // With `game` false the folder is not created at all, so the search reports that it does not
    // exist. The list that receives the pointer depends on sources.prefixes at the time of the
    // call, so a setup that changes that field should do so knowingly before or after.
    if (game) Disk("").AddGame(folder);
  }
};

// Rows are filled by position, so a new member belongs at the end, with a default, or all rows
// have to change. The members from `asked` on have defaults, which lets a row stop early.
struct Case {
  const char* name;
  bool linux;
  std::function<void(World&)> setup;
  // Used up in order, one for each question; an answer left over at the end fails the case,
  // because it means that an expected question did not come.
  std::vector<ScriptedAnswer> answers;
  // found:
  bool found;
  // Compared only when `found` is true; rows that expect no game fill these four with empty
  // values.
  LocatorStep step;
  std::string folder, prefix, launcher;
  // parts of what the dialogs were asked ("yes/no: ...", see ScriptedDialogs),
  // in order; where the question could not be asked (`unasked`: no window),
  // parts of the message that says what would have been asked
  std::vector<std::string> asked = {};
  struct Saved {
    std::string folder, prefix;
  };
  // What was remembered, in order. The count is compared too, so a row that leaves this empty also
  // checks that nothing was saved.
  std::vector<Saved> saved = {};
  // Also decides how the case is run: any value but kNone makes the loop pass no dialogs, and the
  // expected parts are then looked for in the returned message.
  Question unasked = Question::kNone;  // not kNone: no window to ask in
};

// To add a case, put a row next to those of the same step and build its World in the setup
// function. The setups capture the local strings by reference, which holds because they run inside
// this test.
TEST(GameLocator, StepsInOrder) {
  using testing::Cancel;
  using testing::Folder;
  using testing::Line;
  using testing::No;
  using testing::Yes;
  const std::string nfs = "C:\\Games\\NFS\\";
  const Case cases[] = {
      // Step 1 wins over everything else that would also do.
      {"registry, 32-bit view",
       false, [&](World& w) {
         w.Names("", View::k32, nfs);
         w.Names("", View::kOther, "D:\\Other\\");
         w.Disk("").AddGame(nfs);
         w.Disk("").AddGame("D:\\Other\\");
         w.Disk("").AddGame("C:\\Tools\\");
         w.places.remembered = Place{"", "D:\\Other\\"};
       },
       {}, true, LocatorStep::kRegistry, nfs, "", ""},
      {"registry, other view when the 32-bit view has no value",
       false, [&](World& w) {
         // The 32-bit view keeps the empty registry from World's constructor, so the search finds
         // that view but no key in it.
         w.Names("", View::kOther, nfs);
         w.Disk("").AddGame(nfs);
       },
       {}, true, LocatorStep::kRegistryOtherView, nfs, "", ""},
      {"registry, other view when the 32-bit view's folder is gone",
       false, [&](World& w) {
         w.Names("", View::k32, "C:\\Moved\\");
         w.Names("", View::kOther, nfs);
         w.Disk("").AddGame(nfs);
       },
       {}, true, LocatorStep::kRegistryOtherView, nfs, "", ""},
      {"a folder with the backup but not the active scene file is usable",
       false, [&](World& w) {
         w.Names("", View::k32, nfs);
         w.Disk("").AddGame(nfs, false, true);
       },
       {}, true, LocatorStep::kRegistry, nfs, "", ""},
      {"a platforms folder that cannot be looked in is named with the reason",
       false, [&](World& w) {
         w.Names("", View::k32, nfs);
         // The platforms folder exists without a scene file, and the look at that file is then
         // made to fail. The search must not take this for a file that is simply absent: the
         // message has to give the path and the system's own reason.
         w.Disk("").AddGame(nfs, false);
         w.Disk("").unknown.insert("c:\\games\\nfs\\frontend\\platforms\\platformcrib.bin");
       },
       {}, false, {}, "", "", "",
       {"is\nC:\\Games\\NFS\\\nbut C:\\Games\\NFS\\FRONTEND\\PLATFORMS\\PlatformCrib.BIN could not "
        "be looked at: Denied."},
       {}, Question::kWhetherToPick},
      // Step 2.
      {"remembered folder",
       false, [&](World& w) {
         // The registry names a folder that is gone, while the remembered folder and the program's
         // own both hold the game. The result shows that the remembered one is tried before the
         // program's.
         w.Names("", View::k32, "C:\\Moved\\");
         w.places.remembered = Place{"", "D:\\NFS\\"};
         w.Disk("").AddGame("D:\\NFS\\");
         w.Disk("").AddGame("C:\\Tools\\Veltrask\\");
       },
       {}, true, LocatorStep::kRemembered, "D:\\NFS\\", "", ""},
      {"remembered folder in a prefix",
       true, [&](World& w) {
         // The folder is a drive letter path that means something only together with its prefix:
         // the game is put on that prefix's disk alone, so the search must look there and return
         // the prefix along with the folder.
         w.places.remembered = Place{kHome + "/Games/nfs", nfs};
         w.Disk(kHome + "/Games/nfs").AddGame(nfs);
       },
       {}, true, LocatorStep::kRemembered, nfs, kHome + "/Games/nfs", ""},
      {"$WINEPREFIX set: a folder remembered in another prefix is passed over",
       true, [&](World& w) {
         // The game is really there, so nothing but the rule about the environment's prefix keeps
         // it from being used. The message has to say that the folder was passed over and why.
         w.sources.prefix_from_environment = true;
         w.places.remembered = Place{kHome + "/Games/nfs", nfs};
         w.Disk(kHome + "/Games/nfs").AddGame(nfs);
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.",
        "The folder chosen in an earlier run\nC:\\Games\\NFS\\\n(in the Wine prefix "
        "/home/p/Games/nfs)\nis not used: $WINEPREFIX names another prefix."}},
      // Step 3.
      {"the program's own folder",
       false, [&](World& w) {
         // The remembered folder does not exist, so the search moves on. Both program folders hold
         // the game, and the first in the list must win.
         w.places.remembered = Place{"", "D:\\Gone\\"};
         w.Disk("").AddGame("C:\\Tools\\Veltrask\\");
         w.Disk("").AddGame("C:\\Tools\\");
       },
       {}, true, LocatorStep::kProgramFolder, "C:\\Tools\\Veltrask\\", "", ""},
      {"the folder above the program's",
       false, [&](World& w) {
         w.Disk("").AddGame("C:\\Tools\\");
       },
       {}, true, LocatorStep::kProgramFolder, "C:\\Tools\\", "", ""},
      // Step 4.
      {"one launcher prefix holds the game",
       true, [&](World& w) {
         // The first two prefixes name no game. Only one place is left, so it is taken without a
         // question, and none is scripted.
         w.places.candidates.push_back({"Wine", kWine});
         w.places.candidates.push_back({"Bottles", kHome + "/bottles/empty"});
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
       },
       {}, true, LocatorStep::kLauncherPrefix, nfs, kHome + "/Games/nfs", "Lutris"},
      {"a 64-bit prefix whose key is only in the other view",
       true, [&](World& w) {
         // Built by hand because LauncherGame would put the key in the 32-bit view.
         w.places.candidates.push_back({"Steam", kHome + "/steam/pfx"});
         w.NoKey(kHome + "/steam/pfx", View::k32);
         w.Names(kHome + "/steam/pfx", View::kOther, nfs);
         w.Disk(kHome + "/steam/pfx").AddGame(nfs);
       },
       {}, true, LocatorStep::kLauncherPrefix, nfs, kHome + "/steam/pfx", "Steam"},
      {"several prefixes: the player chooses, the choice is remembered",
       true, [&](World& w) {
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
         w.LauncherGame("Heroic", kHome + "/Games/Heroic/Prefixes/nfs", "D:\\NFS\\");
       },
       {Line(1)}, true, LocatorStep::kChosenPrefix, "D:\\NFS\\",
       kHome + "/Games/Heroic/Prefixes/nfs", "Heroic",
       {"choose: The game is in more than one Wine prefix.",
        "  line: Lutris: /home/p/Games/nfs/drive_c/Games/NFS",
        "  line: Heroic: /home/p/Games/Heroic/Prefixes/nfs/drive_d/NFS"},
       {{"D:\\NFS\\", kHome + "/Games/Heroic/Prefixes/nfs"}}},
      {"several prefixes, cancelled",
       true, [&](World& w) {
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
         w.LauncherGame("Heroic", kHome + "/Games/Heroic/Prefixes/nfs", nfs);
       },
       {Cancel()}, false, {}, "", "", "", {"choose: "}},
      {"several prefixes, no window to ask in",
       true, [&](World& w) {
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
         w.LauncherGame("Heroic", kHome + "/Games/Heroic/Prefixes/nfs", nfs);
       },
       {}, false, {}, "", "", "", {"choose: "}, {},
       Question::kWhichPlace},
      {"a prefix the quick look rules out is not read",
       true, [&](World& w) {
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
         // The prefix does hold the game, so a search that read its registry all the same would
         // find it and the scripted No would be left over. The prefix still counts among those
         // looked at in the message.
         w.places.without_key.insert(kHome + "/Games/nfs");
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.", "1 found, none holds the game:\n"
                                                            "Lutris: /home/p/Games/nfs\n"}},
      {"$WINEPREFIX set: no launcher is searched, and the message says so",
       true, [&](World& w) {
         w.sources.prefix_from_environment = true;
         // This game would be found if the launchers were searched, so the question shows that
         // they were not. The whole text is spelled out because it must name the one prefix that
         // was read.
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.\n\nThe game's installation folder was "
        "not found in the registry.\n\nVeltrask reads it from the value \"Install Dir\" of the "
        "key\nHKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted\n"
        "(or of the same key under HKEY_CURRENT_USER, or under \"Electronic Arts\" in place of \"EA GAMES\")\nin the Wine "
        "prefix that $WINEPREFIX names, the only one read:\n/home/p/.wine\n\nNo file was "
        "changed.\n\nDo you want to choose the game's folder now?"}},
      {"a prefix without system.reg is told as no prefix, not as a registry without the key",
       true, [&](World& w) {
         w.sources.prefix_from_environment = true;
         // Clearing the files removes system.reg and, with it, the folder that was derived from
         // it. The next line puts the folder back by itself, which gives a ~/.wine that exists but
         // is no prefix.
         w.Disk("").files.clear();
         w.Disk("").folders.insert("\\home\\p\\.wine");
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.\n\nThe folder that $WINEPREFIX "
        "names\n/home/p/.wine\nis not a Wine prefix (no system.reg): Veltrask reads the game's "
        "installation folder from the registry of a Wine prefix.\n\nNo file was changed."}},
      {"a prefix named with --prefix that is not there is told as not there",
       true, [&](World& w) {
         w.sources.prefix_given = true;
         w.sources.prefixes = nullptr;  // that prefix alone
         // Here the folder is not put back, so ~/.wine is gone altogether and the message must say
         // that it does not exist, in contrast to the case above.
         w.Disk("").files.clear();
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.\n\nThe folder given with --prefix\n"
        "/home/p/.wine\ndoes not exist: Veltrask reads the game's installation folder from the "
        "registry of a Wine prefix.\n\nNo file was changed."}},
      {"a default ~/.wine that is not there is no fault: the message leads with the launchers",
       true, [&](World& w) { w.Disk("").files.clear(); },
       {No()}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.\n\nThe games that the launchers "
        "start, the Wine prefixes of Wine (/home/p/.wine), "}},
      // Step 3, the records of an install (Windows).
      {"an Uninstall entry's folder, the 2012 game's passed over",
       false, [&](World& w) {
         // The folder of this entry is not put on the disk, so the entry leads to no game and the
         // next one is taken.
         w.Pointer("Installed programs", "\"Need for Speed\u2122 Most Wanted\"", "C:\\NFS2012\\",
                   false);
         w.Pointer("Installed programs", "\"Need for Speed Most Wanted\"", nfs);
         // Differs from the entry before in letter case and in the separator at the end. If it
         // counted as a second place, the player would be asked to choose, and no answer is
         // scripted for that. The launcher reported is that of the first record.
         w.Pointer("Start menu", "shortcut \"NFS\"", "c:\\games\\nfs");  // the same folder
       },
       {}, true, LocatorStep::kInstallRecord, nfs, "", "Installed programs"},
      {"records that hold no game are named",
       false, [&](World& w) {
         w.Pointer("Installed programs", "\"Need for Speed Most Wanted\"", "D:\\Gone\\", false);
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: ", "The installed programs (their Uninstall entries) and the Start menu's "
        "shortcuts to speed.exe:\n1 found, none holds the game:\nInstalled programs (\"Need for "
        "Speed Most Wanted\"): D:\\Gone: the folder does not exist\n"}},
      // Step 4, the folders the launchers' records point to.
      {"a non-Steam game's folder on the disk",
       true, [&](World& w) {
         // ~/.wine has an empty registry and so adds no place; the record alone decides. Its
         // folder lies on the Linux disk itself, so the prefix returned is empty.
         w.places.candidates.push_back({"Wine", kWine});
         w.Pointer("Steam", "non-Steam game \"Most Wanted (2005)\"", kHome + "/NFS");
       },
       {}, true, LocatorStep::kLauncherFolder, kHome + "/NFS", "", "Steam"},
      {"a folder that a record and a prefix's registry both give counts once",
       true, [&](World& w) {
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs);
         // The same prefix and folder as in the registry that LauncherGame filled. The two must
         // merge into one place, which is then used without a question and reported under the
         // record's step.
         w.places.folders.push_back({"Lutris", "nfs", kHome + "/Games/nfs", nfs});
       },
       {}, true, LocatorStep::kLauncherFolder, nfs, kHome + "/Games/nfs", "Lutris"},
      {"the chooser: where each came from, then the folder, the most recently used first",
       true, [&](World& w) {
         // The places are added with uses of 1000, 2000 and 1500 and must be listed as 2000, 1500,
         // 1000. Line(0) therefore takes Steam's entry although it was added second.
         w.LauncherGame("Lutris", kHome + "/Games/nfs", nfs, 1000);
         w.Pointer("Steam", "non-Steam game \"Most Wanted (2005)\"", kHome + "/NFS", true, 2000);
         w.Pointer("Heroic", "sideloaded game \"NFS\"", "/media/usb/NFS", true, 1500);
       },
       {Line(0)}, true, LocatorStep::kChosenPrefix, kHome + "/NFS", "", "Steam",
       {"choose: The game is in more than one place. Which one should Veltrask use?",
        "  line: Steam, non-Steam game \"Most Wanted (2005)\": /home/p/NFS",
        "  line: Heroic, sideloaded game \"NFS\": /media/usb/NFS",
        "  line: Lutris: /home/p/Games/nfs/drive_c/Games/NFS"},
       {{kHome + "/NFS", ""}}},
      {"a remembered folder that is gone is named, not quietly replaced",
       true, [&](World& w) {
         w.places.remembered = Place{"", "/run/media/deck/SD/NFS"};
         // The key is the prefix, a bar and the folder; the prefix is empty here, hence the
         // leading bar. Although just one other place holds the game, the player is asked, because
         // using it silently would replace an earlier choice.
         w.places.unreachable["|/run/media/deck/SD/NFS"] = NotMounted("/run/media/deck/SD");
         w.Pointer("Steam", "non-Steam game \"NFS\"", kHome + "/NFS");
       },
       {Line(0)}, true, LocatorStep::kChosenPrefix, kHome + "/NFS", "", "Steam",
       {"choose: The folder chosen in an earlier run\n/run/media/deck/SD/NFS\nis no longer usable: "
        "/run/media/deck/SD is not mounted.\n\nVeltrask found the game in another place. Should "
        "it use that one?",
        "  line: Steam, non-Steam game \"NFS\": /home/p/NFS"},
       {{kHome + "/NFS", ""}}},
      {"what the launchers' search could not read is named",
       true, [&](World& w) {
         // Two places are counted as looked at: this record, whose folder does not exist, and the
         // Lutris prefix below. The Steam library is not one of them; it is listed under what
         // could not be read.
         w.Pointer("Steam", "non-Steam game \"NFS\"", kHome + "/Copied NFS", false);
         w.places.candidates.push_back({"Lutris", kHome + "/Games/locked"});
         // A registry that cannot be read must not pass for one without the game's key, so its
         // path and reason are listed as well.
         w.places.unreadable_registries[kHome + "/Games/locked"] =
             Refused(kHome + "/Games/locked/system.reg", "Permission denied");
         ReadProblem library;
         library.why = ReadProblem::Why::kLibraryMissing;
         library.path = "/run/media/deck/SD";
         library.listed_in = kHome + "/.local/share/Steam/config/libraryfolders.vdf";
         library.missing = NotMounted("/run/media/deck/SD").missing;
         w.places.unreadable.push_back(library);
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: ", "2 found, none holds the game:\nSteam (non-Steam game \"NFS\"): /home/p/Copied NFS: "
        "the folder does not exist\nLutris: /home/p/Games/locked\nWhat could not be read:\n"
        "Steam library /run/media/deck/SD (listed in /home/p/.local/share/Steam/config/"
        "libraryfolders.vdf): /run/media/deck/SD is not mounted\n/home/p/Games/locked/system.reg: "
        "Permission denied\n"}},
      {"of many records that do not hold the game, the first are named and the others counted",
       false, [&](World& w) {
         // The first 20 records are named, from NFS 0 to NFS 19, and the remaining 25 - 20 = 5 are
         // given as a number.
         for (int i = 0; i < 25; ++i) {
           w.Pointer("Installed programs", "\"NFS " + std::to_string(i) + "\"",
                     "C:\\Gone\\" + std::to_string(i) + "\\", false);
         }
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: ", "\n25 found, none holds the game:\nInstalled programs (\"NFS 0\"): C:\\Gone\\0: "
        "the folder does not exist\n",
        "\nInstalled programs (\"NFS 19\"): C:\\Gone\\19: the folder does not exist\nand 5 more.\n"}},
      {"of many lines of what could not be read, the first are named and the others counted",
       true, [&](World& w) {
         // One more than the 20 lines that are shown: /x/0 to /x/19 are named and the last is
         // counted as "1 more".
         for (int i = 0; i < 21; ++i) {
           w.places.unreadable.push_back(Refused("/x/" + std::to_string(i), "Denied"));
         }
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: ", "\nWhat could not be read:\n/x/0: Denied\n", "\n/x/19: Denied\nand 1 more.\n"}},
      {"control characters in what the files name are shown as escapes",
       false, [&](World& w) {
         // The folder holds the sequence with which a terminal clears its screen. Printed raw, a
         // name from the registry could change what the player sees, so the message must show the
         // byte 1B as the four characters \x1B. The record below does the same for a title and for
         // DEL.
         w.Names("", View::k32, "C:\\Moved\x1b[2J\\");
         w.Pointer("Start menu", "\"\x1b]0;NFS\x07\"", "C:\\Gone\x7f\\", false);
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: ", "in the registry is\nC:\\Moved\\x1B[2J\\\nbut ",
        "\nStart menu (\"\\x1B]0;NFS\\x07\"): C:\\Gone\\x7F: the folder does not exist\n"}},
      {"a drive whose link points nowhere is named as such",
       true, [&](World& w) {
         w.Names(kWine, View::k32, "D:\\NFS\\");
         Unreachable nowhere;
         nowhere.why = Unreachable::Why::kDriveTargetMissing;
         nowhere.prefix = kWine;
         nowhere.drive = 'D';
         nowhere.target = "/media/x";
         // The key must match the place exactly as the registry names it, the prefix, a bar and
         // the folder with its last separator.
         w.places.unreachable[kWine + "|D:\\NFS\\"] = nowhere;
       },
       {No()}, false, {}, "", "", "",
       {"yes/no: ", "is\nD:\\NFS\\\nOn the disk: /home/p/.wine/drive_d/NFS\nbut drive D: of the "
        "Wine prefix /home/p/.wine points to /media/x, which is not there."}},
      // Step 5.
      {"chosen in the picker, which starts at the registry's folder",
       true, [&](World& w) {
         // The folder in the registry is gone, yet the picker still starts there: "pick: " is
         // followed by the prefix, a bar and the folder. The folder then chosen lies outside the
         // prefix, so it is saved with an empty one.
         w.Names(kWine, View::k32, "C:\\Moved\\");
         w.Disk("").AddGame(kHome + "/NFS");
       },
       {Yes(), Folder(kHome + "/NFS")}, true, LocatorStep::kPicked, kHome + "/NFS", "", "",
       {"yes/no: ", "pick: /home/p/.wine|C:\\Moved\\"}, {{kHome + "/NFS", ""}}},
      {"the platforms folder itself may be chosen",
       false, [&](World& w) {
         // The player picks the inner folder, spelled in lower case. The result and the saved
         // folder must both be the game's folder above it, with its separator at the end.
         w.Disk("").AddGame(nfs);
       },
       {Yes(), Folder(nfs + "frontend\\platforms")}, true, LocatorStep::kPicked, nfs, "", "",
       {"yes/no: ", "pick: "}, {{nfs, ""}}},
      {"a folder that will not do is named, and the picker opens again there",
       false, [&](World& w) {
         w.Disk("").AddGame(nfs);
         // Exists but holds no platforms folder, so the message names the subfolder that was
         // looked for. The second "pick: " shows that the picker opens again at the rejected
         // folder.
         w.Disk("").folders.insert("d:\\empty");
       },
       {Yes(), Folder("D:\\Empty"), Folder(nfs)}, true, LocatorStep::kPicked, nfs, "", "",
       {"yes/no: ", "pick: ",
        "message: This is not the game's folder:\nD:\\Empty\n\nThe folder "
        "D:\\Empty\\FRONTEND\\PLATFORMS\\ does not exist.\n\nChoose the folder that holds "
        "FRONTEND\\PLATFORMS\\PlatformCrib.BIN, or that FRONTEND\\PLATFORMS folder itself.",
        "pick: D:\\Empty"},
       {{nfs, ""}}},
      {"on Linux the folder that will not do is named with the home as ~",
       true, [&](World& w) {
         // ~/Empty is not on the disk, so the message stops at the folder itself and does not
         // speak of FRONTEND/PLATFORMS.
         w.Disk("").AddGame(kHome + "/NFS");
       },
       {Yes(), Folder(kHome + "/Empty"), Folder(kHome + "/NFS")}, true, LocatorStep::kPicked,
       kHome + "/NFS", "", "",
       {"yes/no: ", "pick: ",
        "message: This is not the game's folder:\n~/Empty\n\nThe folder does not exist.",
        "pick: /home/p/Empty"},
       {{kHome + "/NFS", ""}}},
      {"on Linux the folders the message names are in the Linux form",
       true, [&](World& w) {
         w.Disk("").AddGame(kHome + "/NFS");
         w.Disk("").folders.insert("\\home\\p\\empty");  // ~/Empty, as MemoryFs keeps it
       },
       {Yes(), Folder(kHome + "/Empty"), Folder(kHome + "/NFS")}, true, LocatorStep::kPicked,
       kHome + "/NFS", "", "",
       {"yes/no: ", "pick: ",
        "message: This is not the game's folder:\n~/Empty\n\nThe folder "
        "~/Empty/FRONTEND/PLATFORMS/ does not exist.\n\nChoose the folder that holds "
        "FRONTEND/PLATFORMS/PlatformCrib.BIN, or that FRONTEND/PLATFORMS folder itself.",
        "pick: /home/p/Empty"},
       {{kHome + "/NFS", ""}}},
      {"No: nothing is picked or remembered",
       false, [](World&) {}, {No()}, false, {}, "", "", "", {"yes/no: "}},
      {"Cancel in the picker", false, [](World&) {}, {Yes(), Cancel()}, false, {}, "", "", "",
       {"yes/no: ", "pick: "}},
      {"without a folder in the registry, the picker starts at the one chosen before",
       false, [&](World& w) { w.places.remembered = Place{"", "D:\\Gone\\"}; },
       {Yes(), Cancel()}, false, {}, "", "", "", {"yes/no: ", "pick: D:\\Gone\\"}},
      {"no window to ask in",
       false, [&](World& w) {
         w.Names("", View::k32, "C:\\Moved\\");
         w.Disk("").folders.insert("c:\\moved");
         w.places.remembered = Place{"", "D:\\Gone\\"};
       },
       {}, false, {}, "", "", "",
       {"yes/no: Veltrask did not find the game's folder.\n\nThe game's installation folder in "
        "the registry is\nC:\\Moved\\\nbut the folder C:\\Moved\\FRONTEND\\PLATFORMS\\ does not "
        "exist.\n\nVeltrask reads it from the value \"Install Dir\" of the key\n"
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted\n"
        "(or of the same key under HKEY_CURRENT_USER, or under \"Electronic Arts\" in place of \"EA GAMES\")\n\n"
        "The folder chosen in an earlier run\nD:\\Gone\\\nis no longer usable: the folder does "
        "not exist.\n\nVeltrask's own folder and the one above it:\nC:\\Tools\\Veltrask\\\n"
        "C:\\Tools\\\nhold no game.\n\nThe installed programs (their Uninstall entries) and "
        "the Start menu's shortcuts to speed.exe:\nnone names the game.\n\nNo file was changed."},
       {}, Question::kWhetherToPick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh World for each case, so that nothing one setup adds can reach the next.
    World w(c.linux);
    c.setup(w);
    testing::ScriptedDialogs<apply::Dialogs> dialogs;
    dialogs.answers.assign(c.answers.begin(), c.answers.end());
    const bool window = c.unasked == Question::kNone;

    // Without a window the search gets a null pointer for the dialogs and has to put what it would
    // have asked into the result.
    const FoundGame where = apply::FindGame("", w.sources, window ? &dialogs : nullptr);

    EXPECT_EQ(where.found, c.found);
    if (c.found) {
      EXPECT_EQ(where.step, c.step) << messages::FoundBy(where.step);
      EXPECT_EQ(where.place.folder, c.folder);
      EXPECT_EQ(where.place.prefix, c.prefix);
      EXPECT_EQ(where.launcher, c.launcher);
      // Compares addresses: the result must carry the very file system that belongs to the place's
      // prefix, because a drive letter path looked up on another disk would name a different
      // folder.
      EXPECT_EQ(where.fs, &w.places.For(c.prefix));
    } else {
      EXPECT_EQ(where.unasked, c.unasked);
      // The message is filled exactly when there was no window; with one, the player was already
      // told in the dialogs.
      EXPECT_EQ(where.message.empty(), window) << where.message;
    }
    EXPECT_TRUE(dialogs.answers.empty()) << "answers left over";
    // Each expected part in a dialog at or after the one the part before was
    // in; without a window, in the message, after what the part names as the
    // question ("yes/no: ").
    size_t at = 0;
    // The position moves forward but stays on a match, so several parts may be found in one
    // dialog: "yes/no: " and a later sentence of the same question both match the first entry.
    // Once a part is not found the position is at the end, and the parts after it fail too.
    for (const std::string& part : c.asked) {
      if (!window) {
        std::string said = part;
        for (const char* question : {"yes/no: ", "choose: "}) {
          // Removes the kind of question from the front of the part, since the message has only
          // the text: "yes/no: Veltrask did not" becomes "Veltrask did not". Searching backwards
          // from position 0 is a test for the beginning of the string.
          if (said.rfind(question, 0) == 0) said.erase(0, std::string(question).size());
        }
        EXPECT_NE(where.message.find(said), std::string::npos) << "not said: " << said << "\nsaid: " << where.message;
        continue;
      }
      while (at < dialogs.asked.size() && dialogs.asked[at].find(part) == std::string::npos) ++at;
      EXPECT_LT(at, dialogs.asked.size()) << "not asked: " << part << "\nasked: " << (dialogs.asked.empty() ? "" : dialogs.asked.back());
    }
    // An assertion that ends the test, because the loop below uses the expected count to index
    // what was saved. The cases after a mismatch here are not run.
    ASSERT_EQ(w.places.saved.size(), c.saved.size());
    for (size_t i = 0; i < c.saved.size(); ++i) {
      EXPECT_EQ(w.places.saved[i].folder, c.saved[i].folder);
      EXPECT_EQ(w.places.saved[i].prefix, c.saved[i].prefix);
    }
  }
}

// What a message may show of a text read from a file: control characters and
// bytes that are no UTF-8 as escapes, the rest as it is.
TEST(Printable, ControlCharactersAndBytesThatAreNoUtf8AreEscaped) {
  struct PrintableCase {
    const char* name;
    std::string text, shown;
  };
  const PrintableCase cases[] = {
      {"text, backslashes and letters beyond ASCII as they are", "C:\\Games\\Été 🏁 \xEF\xBF\xBD",
       "C:\\Games\\Été 🏁 \xEF\xBF\xBD"},
      {"C0 controls and DEL", std::string("a\0b\tc\nd\x1b[2J\x7f", 12), "a\\x00b\\x09c\\x0Ad\\x1B[2J\\x7F"},
      {"C1 controls, which some terminals take as ESC [", "\xC2\x9B" "2J\xC2\x80\xC2\x9F\xC2\xA0",
       "\\u009B2J\\u0080\\u009F\xC2\xA0"},
      {"bytes that are no UTF-8", "caf\xE9 \x9B \xF0\x9F x\xC2", "caf\\xE9 \\x9B \\xF0\\x9F x\\xC2"},
  };
  for (const PrintableCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printable(c.text), c.shown);
  }
}

// Calls Search without any dialogs and checks that its findings hold enough to put the open
// question, or the failure, into words.
TEST(GameLocator, UnaskedQuestionsAreTold) {
  World w(true);
  w.LauncherGame("Lutris", kHome + "/Games/nfs", "C:\\Games\\NFS\\");
  w.LauncherGame("Bottles", kHome + "/bottles/nfs", "C:\\NFS\\");
  Findings where = Search(w.sources);
  ASSERT_FALSE(where.found);
  // Stops the test here if the count is wrong, because the next lines read the second choice.
  ASSERT_EQ(where.choices.size(), 2u);
  EXPECT_EQ(where.choices[1].place.prefix, kHome + "/bottles/nfs");
  EXPECT_EQ(where.choices[1].place.folder, "C:\\NFS\\");
  EXPECT_EQ(messages::WhichPlaceTold(where),
            "The game is in more than one Wine prefix. Which one should Veltrask use?\n"
            "Lutris: /home/p/Games/nfs/drive_c/Games/NFS\n"
            "Bottles: /home/p/bottles/nfs/drive_c/NFS");

  World none(true);
  none.places.candidates.push_back({"Lutris", kHome + "/Games/other"});
  // The launcher's prefix has a registry without the game's key, so there is nothing to choose
  // from and the findings must lead to the text for a game that was not found.
  none.NoKey(kHome + "/Games/other", View::k32);
  where = Search(none.sources);
  ASSERT_FALSE(where.found);
  ASSERT_TRUE(where.choices.empty());
  const std::string message = messages::NotFoundText(where);
  EXPECT_NE(message.find("in the Wine prefix\n/home/p/.wine\n"), std::string::npos) << message;
  // The launchers named in the order the search walks them.
  EXPECT_NE(message.find("Wine (/home/p/.wine), Lutris, Bottles, Steam, Heroic, PlayOnLinux, "
                         "winetricks, CrossOver, PortProton, Faugus and umu, and the usual folders for a copied game:\n1 found, none "
                         "holds the game:\nLutris: /home/p/Games/other"),
            std::string::npos)
      << message;
}

// The folder picker offers the Wine prefixes the search knows: the default
// one where it is booted, the remembered folder's, the launchers' (their
// records' too) by their last use; then ~/Games; each once. Windows has none.
TEST(GameLocator, ThePickerOffersTheKnownPrefixes) {
  const std::string lutris = kHome + "/Games/nfs", bottles = kHome + "/bottles/nfs",
                    steam = kHome + "/.steam/steam/steamapps/compatdata/1/pfx",
                    old = kHome + "/Old";
  const auto launchers = [&](World& w) {
    w.places.remembered = Place{old, "C:\\Gone\\"};
    // Registers a disk without the game: the remembered folder fails, so the search gets as far as
    // the picker, but its prefix is still one to offer.
    w.Disk(old);
    // The uses are out of order on purpose. ~/.wine has the lowest, 5, and must still come first,
    // as the default prefix, and must not appear again among the launchers'.
    for (const auto& [prefix, used] : {std::pair{lutris, 10}, {steam, 30}, {kWine, 5}}) {
      w.places.candidates.push_back({"Launcher", prefix, "", used});
      w.NoKey(prefix, View::k32);
    }
    // A prefix known only from a launcher's record. Its use of 20 places it between Steam's 30 and
    // Lutris's 10.
    w.places.folders.push_back({"Bottles", "NFS", {bottles, "C:\\NFS\\"}, 20});
    w.Disk(bottles);
  };
  struct PlacesCase {
    const char* name;
    bool linux;
    std::function<void(World&)> setup;
    std::vector<std::string> places;
  };
  // In the second case, clearing the files takes away system.reg, so the default prefix is not
  // booted and just ~/Games remains to be offered.
  const PlacesCase cases[] = {
      {"Linux", true, launchers, {kWine, old, steam, bottles, lutris, kHome + "/Games"}},
      {"Linux, ~/.wine not booted", true, [](World& w) { w.Disk("").files.clear(); },
       {kHome + "/Games"}},
      {"Windows", false, [](World&) {}, {}},
  };
  for (const PlacesCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w(c.linux);
    c.setup(w);
    testing::ScriptedDialogs<apply::Dialogs> dialogs;
    // Yes opens the picker and Cancel closes it, which is enough to record the places it was
    // given.
    dialogs.answers = {testing::Yes(), testing::Cancel()};
    apply::FindGame("", w.sources, &dialogs);
    // Expects exactly one list, so the picker must have opened once. On Windows it opens too, with
    // a list that is empty.
    EXPECT_EQ(dialogs.places, std::vector<std::vector<std::string>>{c.places});
  }
}

TEST(GameLocator, AFolderThatCannotBeRememberedIsStillUsed) {
  World w(false);
  w.Disk("").AddGame("C:\\Games\\NFS\\");
  // Makes saving the choice fail. The folder picked must be returned as found all the same, with
  // the error passed on beside it, so that the caller can tell the player that the choice was not
  // kept.
  w.places.save_error = "Access is denied.";
  testing::ScriptedDialogs<apply::Dialogs> dialogs;
  dialogs.answers = {testing::Yes(), testing::Folder("C:\\Games\\NFS\\")};
  const FoundGame where = apply::FindGame("", w.sources, &dialogs);
  EXPECT_TRUE(where.found);
  EXPECT_EQ(where.remember_error, "Access is denied.");
}

}  // namespace
}  // namespace veltrask::locate
