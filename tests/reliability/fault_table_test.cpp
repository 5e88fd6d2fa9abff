// The fault table: what the apply command leaves of the player's files, and
// what it says, when scene files or backups are missing, the active scene file
// is read-only or held open, the folder cannot be written, the disk fills up
// part way through a copy, temporary files lie about, and the registry holds
// every kind of wrong value. It runs the real command on the real disk with the
// platform's real file system (and, for the registry cases, the real registry);
// each case is checked by the bytes of all twelve scene and backup files
// afterwards and by the one message shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "apply/apply_road.h"
#include "messages/closing.h"
#include "tests/support/fake_panel.h"
#include "swap/scene_swap.h"
#include "tests/reliability/fault_env.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_game.h"

namespace veltrask::swap {
namespace {

namespace fs = std::filesystem;
using messages::kDoneMessage;
using game::kActiveSceneFile;
using game::kInstallDirValue;
using game::kScenes;
using game::SceneEntry;
using testing::FakeRegistry;
using testing::Fault;
using testing::GameRegistry;
using testing::HeldFile;
using testing::StoredValue;
using testing::SystemText;
using testing::TempGame;

const std::string kCrib = kActiveSceneFile;
constexpr int kOriginal = 0, kCarLot = 1, kCareer = 2, kSky = 5;

// --- The game's files --------------------------------------------------------

// Which bytes each file holds, told by a name: the scene file whose original
// bytes it holds ("CAR_LOT.BIN"), the label of bytes planted by the case, or
// "other bytes (N)". Missing files are not listed. Contents are never printed.
using Files = std::map<std::string, std::string>;

std::string Backup(const std::string& scene) { return "b_" + scene; }

// Distinct bytes for each scene file; `size` 0 gives a few bytes only.
std::string Original(const std::string& scene, size_t size) {
  if (size == 0) return testing::SceneBytes(scene);
  std::string bytes(size, '\0');
  std::uint32_t state = 2166136261u;
  for (char c : scene) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

constexpr const char* kPlantedTag = "planted:";

// A game installation with the six scene files, of a given size.
class Installation {
 public:
  explicit Installation(const fs::path& under = {}, size_t size = 0) : game_(under), size_(size) {
    for (const SceneEntry& e : kScenes) game_.Write(e.scene_file, Original(e.scene_file, size_));
  }

  TempGame& game() { return game_; }

  // Gives file `name` the bytes that `label` names: a scene file's original
  // bytes, or bytes of its own when `label` is no scene file's name.
  void Put(const std::string& name, const std::string& label) {
    bool scene = false;
    for (const SceneEntry& e : kScenes) scene = scene || label == e.scene_file;
    game_.Write(name, scene ? Original(label, size_) : kPlantedTag + label);
  }

  // The twelve scene and backup files.
  Files Twelve() const {
    Files files;
    for (const SceneEntry& e : kScenes) {
      for (const std::string& name : {std::string(e.scene_file), Backup(e.scene_file)}) {
        if (auto bytes = game_.Read(name)) files[name] = Label(*bytes);
      }
    }
    return files;
  }

  // Every other name in the platforms folder.
  std::set<std::string> Others() const {
    const Files twelve = Twelve();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(game_.native_platforms())) {
      const std::string name = entry.path().filename().u8string();
      if (!twelve.count(name)) names.insert(name);
    }
    return names;
  }

 private:
  std::string Label(const std::string& bytes) const {
    for (const SceneEntry& e : kScenes) {
      if (bytes == Original(e.scene_file, size_)) return e.scene_file;
    }
    if (bytes.compare(0, std::string(kPlantedTag).size(), kPlantedTag) == 0) {
      return bytes.substr(std::string(kPlantedTag).size());
    }
    return "other bytes (" + std::to_string(bytes.size()) + ")";
  }

  TempGame game_;
  size_t size_;
};

// The six scene files as installed, less `absent`.
Files Scenes(const std::set<std::string>& absent = {}) {
  Files files;
  for (const SceneEntry& e : kScenes) {
    if (!absent.count(e.scene_file)) files[e.scene_file] = e.scene_file;
  }
  return files;
}

// The scene files and a backup of each, less `absent` (and their backups).
Files BackedUp(const std::set<std::string>& absent = {}) {
  Files files = Scenes(absent);
  for (const SceneEntry& e : kScenes) {
    if (!absent.count(e.scene_file)) files[Backup(e.scene_file)] = e.scene_file;
  }
  return files;
}

Files With(Files files, const Files& changes, const std::set<std::string>& removed = {}) {
  for (const auto& [name, label] : changes) files[name] = label;
  for (const std::string& name : removed) files.erase(name);
  return files;
}

// --- The messages ------------------------------------------------------------

const std::string kDone = kDoneMessage;
const std::string kNotAll = "Not everything could be done.\n";
const std::string kInstalled = "\n\nThe selected menu background was installed.";
const std::string kNotInstalled = "\n\nThe selected menu background was not installed.";
const std::string kRefused =
    "\nPlatformCrib.BIN has no backup (b_PlatformCrib.BIN), so it was left as it is.";
const std::string kCribMissing =
    "\nPlatformCrib.BIN is missing from the game's folder, and so is its backup "
    "(b_PlatformCrib.BIN).";

std::string BackupFailed(const std::string& scene, const std::string& reason) {
  return "\nCould not back up " + scene + " as " + Backup(scene) + ": " + reason;
}
std::string NotInstallable(const std::string& scene) {
  return "\nThe selected menu background cannot be installed: its scene file " + scene +
         " is not in the game's folder. PlatformCrib.BIN was left as it is.";
}
std::string InstallFailed(const std::string& backup, const std::string& reason) {
  return "\nCould not copy " + backup + " over PlatformCrib.BIN: " + reason;
}
const std::string kCloseIt =
    "\n\nAnother program is using the file (is the game running?). Close it, then try again.";

// --- Running the command -----------------------------------------------------

// A window whose dialogs the road is not given: it tells what it would have
// asked, as the command line does.
struct FakePanel : testing::FakePanel {
  explicit FakePanel(int chosen) {
    selected = chosen;
    can_ask = false;
  }
  // The road found the game's folder, so the swap ran.
  bool found() const { return caption != "hidden"; }
};

// Runs the command with `install_dir` in the registry and option `selected`
// chosen; returns its one message ("" and a failure when there is not one).
std::string Apply(const std::string& install_dir, files::FileSystem& fs, int selected) {
  FakeRegistry registry;
  registry.Set(registry::kLocalMachine, testing::kGameSubkey, kInstallDirValue, FakeRegistry::String(install_dir));
  FakePanel panel(selected);
  testing::OnePlace place(registry, fs);
  testing::RunLikeTheWindow(panel, place.sources);
  // The program ends after a swap that ran; a game not found leaves the window.
  EXPECT_EQ(panel.ended, panel.found());
  EXPECT_EQ(panel.messages.size(), 1u);
  return panel.messages.empty() ? "" : panel.messages.back();
}

// What a case starts from and what it must end with.
struct Case {
  std::string name;
  std::set<std::string> absent;  // scene files removed before the run
  Files before;                  // files given other bytes before the run (see Put)
  int selected;                  // the option chosen, -1 for none
  Files after;                   // the twelve files afterwards
  std::string message;
  std::set<std::string> others_after = {};  // other names left in the folder
};

void Prepare(Installation& game, const Case& c) {
  for (const std::string& name : c.absent) game.game().Remove(name);
  for (const auto& [name, label] : c.before) game.Put(name, label);
}

void Check(const Installation& game, const Case& c, const std::string& message) {
  EXPECT_EQ(game.Twelve(), c.after);
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(game.Others(), c.others_after);
}

// --- Missing scene files and backups -----------------------------------------

std::string WhereItIsRead() {
  return "Veltrask reads it from the value \"Install Dir\" of the key\n"
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted\n"
         "(or of the same key under HKEY_CURRENT_USER, or under \"Electronic Arts\" in place of "
         "\"EA GAMES\")";
}
// What the command says when the registry was the only place to look and
// nothing could be asked: why the registry's value did not do, where it is read.
// With no dialogs to ask in, the road says what the window would have asked.
std::string NotFoundBecause(const std::string& why) {
  return "Veltrask did not find the game's folder.\n\n" + why + "\n\n" + WhereItIsRead() +
         "\n\nNo file was changed.\n\nThe window would ask here whether to choose the game's "
         "folder. The command line asks nothing: name the game's folder with --game-dir DIR (the "
         "game's folder or its FRONTEND\\PLATFORMS folder).";
}

std::vector<Case> MissingFileCases() {
  const std::string missing = SystemText(Fault::kNoSuchFile);
  std::vector<Case> cases;
  // Each scene file missing in turn, on the first run, Car Lot chosen.
  for (const SceneEntry& e : kScenes) {
    const std::string scene = e.scene_file;
    Case c{"first run, " + scene + " missing", {scene}, {}, kCarLot, {}, {}};
    // A scene file that is not there is no failure unless its entry is chosen.
    if (scene == kCrib) {
      // Neither the active scene file nor its backup: not the game's folder.
      c.after = Scenes({scene});
      c.message = NotFoundBecause("The game's installation folder in the registry is\n{dir}\nbut "
                                  "{dir}FRONTEND\\PLATFORMS\\ has no PlatformCrib.BIN.");
    } else if (scene == "CAR_LOT.BIN") {
      c.after = BackedUp({scene});
      c.message = kNotAll + NotInstallable(scene);
    } else {
      c.after = With(BackedUp({scene}), {{kCrib, "CAR_LOT.BIN"}});
      c.message = kDone;
    }
    cases.push_back(c);
  }

  Files all_backups;
  for (const SceneEntry& e : kScenes) all_backups[Backup(e.scene_file)] = e.scene_file;
  cases.push_back({"later run, all backups there: Original comes back",
                   {},
                   With(all_backups, {{kCrib, "CAR_LOT.BIN"}}),
                   kOriginal,
                   BackedUp(),
                   kDone});
  cases.push_back({"all backups there, two scene files gone: their backups still install",
                   {"CAR_LOT.BIN", "NextGenSky.BIN"},
                   all_backups,
                   kSky,
                   With(BackedUp(), {{kCrib, "NextGenSky.BIN"}}, {"CAR_LOT.BIN", "NextGenSky.BIN"}),
                   kDone});
  cases.push_back({"all backups there, the active scene file gone: the install makes it",
                   {kCrib},
                   all_backups,
                   kCarLot,
                   With(BackedUp(), {{kCrib, "CAR_LOT.BIN"}}),
                   kDone});
  // PlatformCrib.BIN then holds what none of the backups holds (a patched
  // original): it is kept before the install replaces it.
  cases.push_back({"some backups there: they are kept, the others made",
                   {},
                   {{"b_PlatformCrib.BIN", "an older original"}, {"b_CAREER_SAFEHOUSE.BIN",
                                                                  "CAREER_SAFEHOUSE.BIN"}},
                   kCareer,
                   With(BackedUp(), {{kCrib, "CAREER_SAFEHOUSE.BIN"},
                                     {"b_PlatformCrib.BIN", "an older original"}}),
                   kDone + "\n\nPlatformCrib.BIN held a menu background that matches none of the "
                           "backups (a game patch, or a scene put there by hand): before it was "
                           "replaced, it was kept as\n{dir}FRONTEND\\PLATFORMS\\"
                           "PlatformCrib.kept-1.BIN",
                   {"PlatformCrib.kept-1.BIN"}});
  cases.push_back({"no backups, nothing chosen: backups only", {}, {}, -1, BackedUp(), kDone});
  cases.push_back({"some backups there, a scene file and its backup gone",
                   {"CUSTOMIZATION_SHOP.BIN"},
                   {{"b_PlatformCrib.BIN", "PlatformCrib.BIN"}},
                   kOriginal,
                   BackedUp({"CUSTOMIZATION_SHOP.BIN"}),
                   kDone});
  return cases;
}

TEST(FaultTable, MissingScenesAndBackups) {
  for (const Case& c : MissingFileCases()) {
    SCOPED_TRACE(c.name);
    Installation game;
    Prepare(game, c);
    const std::string message = Apply(game.game().install_dir(), game.game().fs(), c.selected);
    Case expected = c;
    for (size_t at; (at = expected.message.find("{dir}")) != std::string::npos;) {
      expected.message.replace(at, 5, game.game().install_dir());
    }
    Check(game, expected, message);
  }
}

// --- Temporary files ---------------------------------------------------------

// What a killed run leaves goes; what only looks like it stays, and the copy
// steps over a name that is taken.
TEST(FaultTable, TemporaryFiles) {
  const Case cases[] = {
      {"temporary copies a killed run left are removed",
       {},
       {{"PlatformCrib.BIN.veltrask-1.tmp", "half a copy"},
        {"b_CAR_LOT.BIN.veltrask-2.tmp", "half a backup"},
        {"b_NextGenSky.BIN.veltrask-17.tmp", "half a backup"}},
       kCarLot,
       With(BackedUp(), {{kCrib, "CAR_LOT.BIN"}}),
       kDone},
      {"names that only look like them stay",
       {},
       {{"CAR_LOT.BIN.veltrask-1.tmp", "the player's"},
        {"PlatformCrib.BIN.veltrask-x.tmp", "the player's"},
        {"PlatformCrib.BIN.tmp", "the player's"}},
       kCarLot,
       With(BackedUp(), {{kCrib, "CAR_LOT.BIN"}}),
       kDone,
       {"CAR_LOT.BIN.veltrask-1.tmp", "PlatformCrib.BIN.veltrask-x.tmp", "PlatformCrib.BIN.tmp"}},
      {"a folder at the first temporary name: the copy takes the next",
       {},
       {},
       kCareer,
       With(BackedUp(), {{kCrib, "CAREER_SAFEHOUSE.BIN"}}),
       kDone,
       {"PlatformCrib.BIN.veltrask-1.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation game;
    Prepare(game, c);
    for (const std::string& name : c.others_after) {
      if (!c.before.count(name)) fs::create_directory(game.game().native_platforms() / name);
    }
    const std::string message = Apply(game.game().install_dir(), game.game().fs(), c.selected);
    Check(game, c, message);
  }
}

// --- Read-only and open files ------------------------------------------------

TEST(FaultTable, ReadOnlyAndOpenActiveScene) {
  struct Held {
    bool held;
    HeldFile::Sharing sharing;
  };
  struct LockCase {
    Case c;
    bool read_only;
    Held held;
  };
  const std::string in_use = SystemText(Fault::kInUse);
  const bool locks = testing::kOpenFilesStopTheSwap;
  const Files installed = With(BackedUp(), {{kCrib, "CAR_LOT.BIN"}});
  const LockCase cases[] = {
      {{"read-only",
        {},
        {},
        kCarLot,
        BackedUp(),
        // Each build in its own system's words.
        testing::kReadOnlyRefusal == files::FsError::kReadOnly
            ? kNotAll + InstallFailed("b_CAR_LOT.BIN", "The file is marked read-only.") +
                  kNotInstalled +
                  "\n\nClear the read-only mark of PlatformCrib.BIN (in its properties), then "
                  "try again."
            : kNotAll + InstallFailed("b_CAR_LOT.BIN", "The file has no write permission.") +
                  kNotInstalled +
                  "\n\nGive PlatformCrib.BIN the permission to be written (chmod u+w "
                  "PlatformCrib.BIN in the game's folder), then try again."},
       true,
       {false, HeldFile::Sharing::kNone}},
      // Sharing nothing, the holder stops even the backup's read.
      {{"held open, sharing nothing",
        {},
        {},
        kCarLot,
        locks ? With(BackedUp(), {}, {Backup(kCrib)}) : installed,
        locks ? kNotAll + BackupFailed(kCrib, in_use) + kRefused + kNotInstalled + kCloseIt
              : kDone},
       false,
       {true, HeldFile::Sharing::kNone}},
      {{"held open for reading, as the game holds it",
        {},
        {},
        kCarLot,
        locks ? BackedUp() : installed,
        locks ? kNotAll + InstallFailed("b_CAR_LOT.BIN", in_use) + kNotInstalled + kCloseIt
              : kDone},
       false,
       {true, HeldFile::Sharing::kRead}},
      {{"held open, sharing everything",
        {},
        {},
        kCarLot,
        locks ? BackedUp() : installed,
        locks ? kNotAll + InstallFailed("b_CAR_LOT.BIN", in_use) + kNotInstalled + kCloseIt
              : kDone},
       false,
       {true, HeldFile::Sharing::kAll}},
  };
  for (const LockCase& lc : cases) {
    const Case& c = lc.c;
    SCOPED_TRACE(c.name);
    Installation game;
    Prepare(game, c);
    const fs::path crib = game.game().native_platforms() / kCrib;
    if (lc.read_only) game.game().SetReadOnly(kCrib, true);
    std::string message;
    {
      std::unique_ptr<HeldFile> holder;
      if (lc.held.held) {
        holder = std::make_unique<HeldFile>(crib, lc.held.sharing);
        ASSERT_TRUE(holder->open());
      }
      message = Apply(game.game().install_dir(), game.game().fs(), c.selected);
      // Whatever happened to the name, the holder reads the old file whole.
      if (holder) {
        EXPECT_TRUE(holder->ReadAll() == Original(kCrib, 0)) << "the holder's file changed";
      }
    }
    if (lc.read_only) game.game().SetReadOnly(kCrib, false);
    Check(game, c, message);
  }
}

// --- A read-only folder and a full disk (mounts) -----------------------------

struct Mounts {
  fs::path rw, ro, small;
};

// The mounts that tests/reliability/mounts.sh made, where the run has them
// ($VELTRASK_FAULT_MOUNTS, a folder of the Linux machine). Without root the
// script makes none and says why; a test then skips. When the mounts should be
// there, a read-only folder that takes a file is a failure.
std::optional<Mounts> FindMounts(std::string* why) {
  const char* dir = std::getenv("VELTRASK_FAULT_MOUNTS");
  if (dir == nullptr || *dir == '\0') {
    *why = "VELTRASK_FAULT_MOUNTS is not set (the fixture reliability_mounts makes the mounts)";
    return std::nullopt;
  }
  const fs::path root = testing::FolderFromLinux(dir);
  std::ifstream reason(root / "not-mounted");
  if (reason) {
    std::getline(reason, *why);
    *why = "no mounts: " + *why;
    return std::nullopt;
  }
  Mounts mounts{root / "rw", root / "ro", root / "small"};
  {
    std::ofstream probe(mounts.ro / "probe");
    EXPECT_FALSE(probe.is_open()) << mounts.ro << " is not read-only";
  }
  return mounts;
}

// A read-only mount changes nothing, and the message says so first, then why
// and what to do, as each build can tell it: the Linux build names the mount
// and where it begins; the Windows build under Wine, to which Linux refused
// the write without saying why, names the folder on the disk and how to see
// why there.
TEST(FaultTable, ReadOnlyFolder) {
  std::string why;
  const std::optional<Mounts> mounts = FindMounts(&why);
  if (!mounts) GTEST_SKIP() << why;
  const std::string refused = SystemText(Fault::kReadOnlyFolder);
  const std::string linux_ro = std::string(std::getenv("VELTRASK_FAULT_MOUNTS")) + "/ro";
  const bool under_wine = testing::kReadOnlyRefusal == files::FsError::kReadOnly;
  // `dir` seen through the mount, `disk` the same folder as Linux names it.
  const auto refusal = [&](const std::string& dir, const std::string& disk) {
    const std::string head = "No file was changed: Veltrask may not write in the game's "
                             "folder:\n" + dir + "\nOn the disk: " + disk;
    if (!under_wine) {
      return head + "\n\nThe folder lies on a mount that is read-only, at " + linux_ro +
             ".\n\nMount it read-write (for most mounts: sudo mount -o remount,rw " + linux_ro +
             "), or copy the game to a folder that may be written, then try again.";
    }
    // The fixture's folder has spaces in its name: quoted in a command.
    const std::string word = "'" + disk + "'";
    return head + "\n\nLinux refused Wine the write (" + refused +
           "): the folder lies on a read-only mount, it belongs to another user, or its "
           "permissions do not let you write there; findmnt -T " + word + " and ls -ld " + word +
           " in a terminal tell which.\n\nMount it read-write, or ask its owner to let you "
           "write there (or make it yours with sudo chown), then try again.";
  };
  Files all_backups;
  for (const SceneEntry& e : kScenes) all_backups[Backup(e.scene_file)] = e.scene_file;
  const Case cases[] = {
      {"first run: no backup can be made, nothing is installed", {}, {}, kCarLot, Scenes(), ""},
      {"later run: the install cannot be made",
       {},
       With(all_backups, {{kCrib, "CAR_LOT.BIN"}}),
       kOriginal,
       With(BackedUp(), {{kCrib, "CAR_LOT.BIN"}}),
       ""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    Installation game(mounts->rw);
    Prepare(game, c);
    testing::GameView view = testing::ViewThrough(game.game(), mounts->rw, mounts->ro);
    const std::string below =
        game.game().native_platforms().lexically_relative(mounts->rw).generic_string();
    c.message = refusal(view.platforms_dir, linux_ro + "/" + below);

    const std::string message = Apply(view.install_dir, *view.fs, c.selected);
    Check(game, c, message);
  }
}

// The probe that decides, before anything is written, whether to offer the
// restart as administrator: refused on the read-only mount as the copies
// would be, granted on the same folder seen writable, and nothing left behind.
TEST(FaultTable, WriteProbeOfAReadOnlyFolder) {
  std::string why;
  const std::optional<Mounts> mounts = FindMounts(&why);
  if (!mounts) GTEST_SKIP() << why;
  Installation game(mounts->rw);
  testing::GameView view = testing::ViewThrough(game.game(), mounts->rw, mounts->ro);

  const files::FsResult refused = view.fs->ProbeWrite(view.platforms_dir + kCrib);
  EXPECT_EQ(refused.error, files::FsError::kAccessDenied) << refused.reason;
  EXPECT_EQ(refused.reason, SystemText(Fault::kReadOnlyFolder));
  const files::FsResult granted = game.game().fs().ProbeWrite(game.game().platforms_dir() + kCrib);
  EXPECT_TRUE(granted.ok()) << granted.reason;
  EXPECT_EQ(game.Twelve(), Scenes());
  EXPECT_EQ(game.Others(), std::set<std::string>{});
}

// The disk is 2 MiB. Six scene files of 180 KiB leave room for five backups
// and 68 KiB: the sixth backup and then the install stop part way. With all
// twelve files of 160 KiB there, 128 KiB are left: the install stops part way.
TEST(FaultTable, DiskFullPartWay) {
  std::string why;
  const std::optional<Mounts> mounts = FindMounts(&why);
  if (!mounts) GTEST_SKIP() << why;
  const std::string full = SystemText(Fault::kDiskFull);
  Files all_backups;
  for (const SceneEntry& e : kScenes) all_backups[Backup(e.scene_file)] = e.scene_file;
  struct FullCase {
    Case c;
    size_t size;
  };
  const FullCase cases[] = {
      {{"first run: the sixth backup and the install stop part way",
        {},
        {},
        kCarLot,
        With(BackedUp(), {}, {"b_NextGenSky.BIN"}),
        kNotAll + BackupFailed("NextGenSky.BIN", full) + InstallFailed("b_CAR_LOT.BIN", full) +
            kNotInstalled},
       180 << 10},
      {{"later run: the install stops part way",
        {},
        all_backups,
        kCarLot,
        BackedUp(),
        kNotAll + InstallFailed("b_CAR_LOT.BIN", full) + kNotInstalled},
       160 << 10},
  };
  for (const FullCase& fc : cases) {
    const Case& c = fc.c;
    SCOPED_TRACE(c.name);
    Installation game(mounts->small, fc.size);
    Prepare(game, c);
    const std::string message = Apply(game.game().install_dir(), game.game().fs(), c.selected);
    Check(game, c, message);
  }
}

// --- The registry ------------------------------------------------------------

StoredValue Sz(const std::string& text, std::uint32_t type = 1) {
  const FakeRegistry::Value v = FakeRegistry::String(text);
  return {type, v.data};
}

std::string NotFound() {
  return NotFoundBecause("The game's installation folder was not found in the registry.");
}
std::string NotAPath(const std::string& shown) {
  return NotFoundBecause(
      "The game's installation folder in the registry is not a full folder path:\n" + shown);
}
std::string TooLong() {
  return NotFoundBecause(
      "The game's installation folder in the registry is too long: Veltrask reads at most 254 "
      "characters.");
}
std::string NoSuchFolder(const std::string& folder) {
  return NotFoundBecause("The game's installation folder in the registry is\n" + folder +
                         "\nbut the folder does not exist.");
}

// Every kind of value "Install Dir" can hold, in the real registry: only the
// game's folder lets the swap run; everything else is named and touches no file.
TEST(FaultTable, RegistryValues) {
  struct RegCase {
    const char* name;
    bool key;
    std::function<std::optional<StoredValue>(const TempGame&)> value;
    std::function<std::string(const TempGame&)> message;
  };
  const std::string long_path = "C:\\" + std::string(251, 'a');  // 254 characters
  const RegCase cases[] = {
      {"the game's folder", true, [](const TempGame& g) { return Sz(g.install_dir()); },
       [](const TempGame&) { return kDone; }},
      {"no key", false, nullptr, [](const TempGame&) { return NotFound(); }},
      {"no value", true, [](const TempGame&) { return std::nullopt; },
       [](const TempGame&) { return NotFound(); }},
      {"empty", true, [](const TempGame&) { return Sz(""); },
       [](const TempGame&) { return NotFound(); }},
      {"only spaces", true, [](const TempGame&) { return Sz("     "); },
       [](const TempGame&) { return NotFound(); }},
      {"no data", true, [](const TempGame&) { return StoredValue{registry::kRegSz, {}}; },
       [](const TempGame&) { return NotFound(); }},
      {"254 characters", true, [&](const TempGame&) { return Sz(long_path); },
       [&](const TempGame&) { return NoSuchFolder(long_path); }},
      {"255 characters", true, [&](const TempGame&) { return Sz(long_path + "b"); },
       [](const TempGame&) { return TooLong(); }},
      {"300 characters", true,
       [&](const TempGame&) { return Sz(long_path + std::string(46, 'b')); },
       [](const TempGame&) { return TooLong(); }},
      {"a number", true, [](const TempGame&) { return StoredValue{registry::kRegDword, {0x1e, 0, 0, 0}}; },
       [](const TempGame&) { return NotAPath("?"); }},
      {"raw bytes", true, [](const TempGame&) { return StoredValue{registry::kRegBinary, {0x01, 0x02, 0x03, 0x04}}; },
       [](const TempGame&) { return NotAPath("\xc8\x81"); }},  // U+0201: bytes 01 02
      {"a list of strings", true,
       [](const TempGame& g) {
         StoredValue v = Sz(g.install_dir(), 7);  // the folder, then a second string
         const StoredValue second = Sz("C:\\Other\\");
         v.data.insert(v.data.end(), second.data.begin(), second.data.end());
         v.data.push_back(0);
         v.data.push_back(0);
         return v;
       },
       [](const TempGame& g) { return NotAPath(g.install_dir()); }},
      {"a relative path", true, [](const TempGame&) { return Sz("Games\\NFS\\"); },
       [](const TempGame&) { return NotAPath("Games\\NFS\\"); }},
      {"a file, not a folder", true,
       [](const TempGame& g) { return Sz(g.install_dir() + "speed.exe"); },
       [](const TempGame& g) {
         return NotFoundBecause("The game's installation folder in the registry is\n" +
                                g.install_dir() + "speed.exe\nbut it is a file, not a folder.");
       }},
      {"the text Error", true, [](const TempGame&) { return Sz("Error"); },
       [](const TempGame&) { return NotAPath("Error"); }},
  };
  for (const RegCase& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    TempGame& game = installation.game();
    {
      std::ofstream exe(game.native_platforms().parent_path().parent_path() / "speed.exe");
      exe << "MZ";
    }
    GameRegistry registry(game);
    if (c.key) {
      registry.SetInstallDir(c.value(game));
    } else {
      registry.RemoveKey();
    }
    const bool swaps = c.message(game) == kDone;

    FakePanel panel(kCarLot);
    const auto access = registry.Open();
    testing::OnePlace place(*access, game.fs());
    testing::RunLikeTheWindow(panel, place.sources);

    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0], c.message(game));
    EXPECT_EQ(panel.ended, panel.found()) << "the program ends after a swap that ran";
    EXPECT_EQ(installation.Twelve(), swaps ? With(BackedUp(), {{kCrib, "CAR_LOT.BIN"}}) : Scenes());
  }
}

}  // namespace
}  // namespace veltrask::swap
