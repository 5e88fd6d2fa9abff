#include "swap/scene_swap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/support/recording_fs.h"
#include "tests/support/temp_game.h"

namespace veltrask::swap {
namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kScenes;
using game::SceneEntry;
using testing::RecordingFs;
using testing::SceneBytes;
using testing::TempGame;
using Files = std::map<std::string, std::string>;

// All six scene files and all six backups, each backup a copy of its scene.
Files AllBackedUp() {
  Files files;
  for (const SceneEntry& e : kScenes) {
    files[e.scene_file] = SceneBytes(e.scene_file);
    // The bytes are those of the scene's name, not of the backup's. This is also what a first run
    // leaves with option 0, since installing the original's backup writes the same bytes back.
    files[e.backup_file] = SceneBytes(e.scene_file);
  }
  return files;
}

// Works on its own copy of `files`. Changes go in first and removals last, so a name in both ends
// up gone; erasing a name that is not there does nothing. With(AllBackedUp(), {},
// {"NextGenSky.BIN", "b_NextGenSky.BIN"}) leaves ten of the twelve files.
Files With(Files files, const Files& changes, const std::set<std::string>& removed = {}) {
  for (const auto& [name, bytes] : changes) files[name] = bytes;
  for (const std::string& name : removed) files.erase(name);
  return files;
}

// The game's folder as a case has it: the six scene files less `absent`, then
// the files of `before`.
void Prepare(TempGame& game, const std::set<std::string>& absent, const Files& before) {
  game.WriteScenes();
  for (const std::string& name : absent) game.Remove(name);
  // Written last, so that `before` can also replace the content of a scene file: the later-run
  // case puts Car Lot's bytes into the active scene this way.
  for (const auto& [name, bytes] : before) game.Write(name, bytes);
}

// Both phases in the game's folder through `fs`, option `selected` chosen (-1:
// none).
SwapReport RunPhases(const TempGame& game, files::FileSystem& fs, int selected) {
  Selection selection{};
  if (selected >= 0) selection[static_cast<size_t>(selected)] = true;
  SwapReport report;
  RunBackupPhase(game.platforms_dir(), fs, report);
  RunInstallPhase(game.platforms_dir(), selection, fs, report);
  return report;
}

struct RunCase {
  const char* name;
  std::set<std::string> absent;  // scene files not there before the run
  Files before;                  // further files there before the run, or other contents
  // Counted from 0: 0 is Original, 1 Car Lot, and 5 the option that a case's name calls entry 6.
  int selected;                  // index of the selected option, -1 for none
  // Matched by destination alone: the active scene's name here stops the install copy but not the
  // backup made from that file.
  std::set<std::string> failing;  // copies to these files fail
  Files after;                   // every file of the folder afterwards
  size_t failures;
  int installed;
  // True when the install was not tried because the active scene has no backup; a copy that was
  // tried and failed counts in `failures` instead.
  bool refused;
};

TEST(SceneSwap, BacksUpOnceThenInstallsTheSelectedScene) {
  const std::string crib = kActiveSceneFile;
  // In "no backup of the original, no install" the copy to b_PlatformCrib.BIN fails and the other
  // five backups are made. Install then finds no way back to the original and refuses: 1 failure,
  // 0 installs, and the active scene keeps its bytes. In "a failed backup does not stop the
  // others" option 2 needs only its own backup and the original's, so the missing b_CAR_LOT.BIN
  // costs 1 failure and the install still counts.
  const RunCase cases[] = {
      {"first run, Car Lot", {}, {}, 1, {},
       With(AllBackedUp(), {{crib, SceneBytes("CAR_LOT.BIN")}}), 0, 1, false},
      {"first run, Original: the active scene keeps its content", {}, {}, 0, {}, AllBackedUp(), 0,
       1, false},
      {"later run: backups are never rewritten, Original comes back", {},
       {{crib, SceneBytes("CAR_LOT.BIN")}, {"b_PlatformCrib.BIN", "original"},
        {"b_CAR_LOT.BIN", "older car lot"}, {"b_CAREER_SAFEHOUSE.BIN", "x"},
        {"b_CUSTOMIZATION_SHOP.BIN", "x"}, {"b_CUSTOMIZATION_SHOP_BACKROOM.BIN", "x"},
        {"b_NextGenSky.BIN", "x"}},
       0, {},
       With(AllBackedUp(),
            {{crib, "original"}, {"b_PlatformCrib.BIN", "original"},
             {"b_CAR_LOT.BIN", "older car lot"}, {"b_CAREER_SAFEHOUSE.BIN", "x"},
             {"b_CUSTOMIZATION_SHOP.BIN", "x"}, {"b_CUSTOMIZATION_SHOP_BACKROOM.BIN", "x"},
             {"b_NextGenSky.BIN", "x"}}),
       0, 1, false},
      {"NextGenSky.BIN absent, entry 6 selected", {"NextGenSky.BIN"}, {}, 5, {},
       With(AllBackedUp(), {}, {"NextGenSky.BIN", "b_NextGenSky.BIN"}), 0, 0, false},
      {"a backup whose scene file is gone still installs", {"CAR_LOT.BIN"},
       {{"b_CAR_LOT.BIN", "kept car lot"}}, 1, {},
       With(AllBackedUp(), {{crib, "kept car lot"}, {"b_CAR_LOT.BIN", "kept car lot"}},
            {"CAR_LOT.BIN"}),
       0, 1, false},
      {"no option selected: backups only", {}, {}, -1, {}, AllBackedUp(), 0, 0, false},
      {"a failed backup does not stop the others", {}, {}, 2, {"b_CAR_LOT.BIN"},
       With(AllBackedUp(), {{crib, SceneBytes("CAREER_SAFEHOUSE.BIN")}}, {"b_CAR_LOT.BIN"}), 1,
       1, false},
      {"no backup of the original, no install", {}, {}, 1, {"b_PlatformCrib.BIN"},
       With(AllBackedUp(), {}, {"b_PlatformCrib.BIN"}), 1, 0, true},
      {"the install copy fails: the original stays", {}, {}, 3, {crib}, AllBackedUp(), 1, 0,
       false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since backups left by one case would not be rewritten in the
    // next.
    TempGame game;
    Prepare(game, c.absent, c.before);
    RecordingFs fs(game.fs(), game.platforms_dir());
    fs.fail_copy_to = c.failing;

    const SwapReport report = RunPhases(game, fs, c.selected);

    // The whole map is compared, so an extra file fails the case just as a missing or changed one
    // does.
    EXPECT_EQ(game.Snapshot(), c.after);
    EXPECT_EQ(report.failures.size(), c.failures);
    EXPECT_EQ(report.installs_done, c.installed);
    EXPECT_EQ(report.install_refused, c.refused);
  }
}

// A game may lack scene files: an absent one is recorded as absent, not as a
// failure, and a selected entry without scene file and backup as not
// installable. Every other failed copy stays a failure.
TEST(SceneSwap, AbsentSceneFilesAreNotFailures) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    std::set<std::string> absent;  // scene files not there
    Files before;
    int selected;
    std::set<std::string> failing;  // copies to these files fail (kAccessDenied)
    Names absent_scenes;
    Names not_installable;
    Names without_backup;  // told as the consequence of a failed backup, not once more
    size_t failures;
    int installed;
    bool refused;
  };
  const Case cases[] = {
      {"NextGenSky.BIN absent, Car Lot selected", {"NextGenSky.BIN"}, {}, 1, {},
       {"NextGenSky.BIN"}, {}, {}, 0, 1, false},
      {"NextGenSky.BIN absent and selected", {"NextGenSky.BIN"}, {}, 5, {}, {"NextGenSky.BIN"},
       {"NextGenSky.BIN"}, {}, 0, 0, false},
      {"a scene file absent, its backup there", {"CAR_LOT.BIN"}, {{"b_CAR_LOT.BIN", "kept"}}, 1,
       {}, {}, {}, {}, 0, 1, false},
      {"the active scene file absent, no backup of it", {kActiveSceneFile}, {}, 1, {},
       {kActiveSceneFile}, {}, {}, 0, 0, true},
      {"a scene file there, its backup refused", {}, {}, 5, {"b_NextGenSky.BIN"}, {}, {},
       {"b_NextGenSky.BIN"}, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    Prepare(game, c.absent, c.before);
    RecordingFs fs(game.fs(), game.platforms_dir());
    fs.fail_copy_to = c.failing;
    fs.injected = {files::FsError::kAccessDenied, "Access is denied."};

    const SwapReport report = RunPhases(game, fs, c.selected);

    EXPECT_EQ(report.absent_scenes, c.absent_scenes);
    EXPECT_EQ(report.not_installable, c.not_installable);
    EXPECT_EQ(report.without_backup, c.without_backup);
    EXPECT_EQ(report.failures.size(), c.failures);
    EXPECT_EQ(report.installs_done, c.installed);
    EXPECT_EQ(report.install_refused, c.refused);
  }
}

TEST(SceneSwap, CallSequence) {
  TempGame game;
  game.WriteScenes();
  RecordingFs fs(game.fs(), game.platforms_dir());
  Selection car_lot{};
  car_lot[1] = true;

  SwapReport first;
  RunBackupPhase(game.platforms_dir(), fs, first);
  RunInstallPhase(game.platforms_dir(), car_lot, fs, first);
  std::vector<std::string> expected;
  for (const SceneEntry& e : kScenes) {
    expected.push_back(std::string("exists ") + e.backup_file);
    expected.push_back(std::string("copy-if-absent ") + e.scene_file + " > " + e.backup_file);
  }
  expected.push_back("exists b_PlatformCrib.BIN");
  expected.push_back("copy b_CAR_LOT.BIN > PlatformCrib.BIN");
  EXPECT_EQ(fs.calls, expected);

  fs.calls.clear();
  SwapReport later;
  RunBackupPhase(game.platforms_dir(), fs, later);
  RunInstallPhase(game.platforms_dir(), car_lot, fs, later);
  expected.clear();
  for (const SceneEntry& e : kScenes) expected.push_back(std::string("exists ") + e.backup_file);
  expected.push_back("exists b_PlatformCrib.BIN");
  // Before PlatformCrib.BIN is replaced, its bytes are found in the selected
  // entry's backup, the first one looked at: sizes first, then bytes.
  expected.push_back("size PlatformCrib.BIN");
  expected.push_back("size b_CAR_LOT.BIN");
  expected.push_back("same PlatformCrib.BIN b_CAR_LOT.BIN");
  expected.push_back("copy b_CAR_LOT.BIN > PlatformCrib.BIN");
  EXPECT_EQ(fs.calls, expected);
}

// A test that could not be made counts as not met: the copy it guards is not
// tried, and the test is told as the entry's failure.
TEST(SceneSwap, ATestThatCannotBeMadeGuardsItsCopy) {
  struct Case {
    const char* name;
    std::string cannot_test;
    Files before;  // besides the six scene files
    int selected;
    Files after;   // besides the six scene files
    bool unknown;  // the install was not made for want of the original's backup's test
  };
  Files other_backups;
  for (const SceneEntry& e : kScenes) {
    if (std::string(e.backup_file) != kActiveSceneBackup) {
      other_backups[e.backup_file] = SceneBytes(e.scene_file);
    }
  }
  const Case cases[] = {
      {"the original's backup, which is there", kActiveSceneBackup,
       {{kActiveSceneBackup, "the original"}}, 1,
       With(other_backups, {{kActiveSceneBackup, "the original"}}), true},
      {"a backup that is not there", "b_CAR_LOT.BIN", {}, -1,
       With(other_backups, {{kActiveSceneBackup, SceneBytes(kActiveSceneFile)}},
            {"b_CAR_LOT.BIN"}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    Prepare(game, {}, c.before);
    RecordingFs fs(game.fs(), game.platforms_dir());
    fs.cannot_test = {c.cannot_test};

    const SwapReport report = RunPhases(game, fs, c.selected);

    Files after = c.after;
    for (const SceneEntry& e : kScenes) after[e.scene_file] = SceneBytes(e.scene_file);
    EXPECT_EQ(game.Snapshot(), after);
    for (const std::string& call : fs.calls) {
      EXPECT_EQ(call.find("> " + c.cannot_test), std::string::npos) << call;
    }
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].destination, c.cannot_test);
    EXPECT_EQ(report.failures[0].result.reason, fs.injected.reason);
    EXPECT_EQ(report.installs_done, 0);
    EXPECT_FALSE(report.install_refused) << "told as no backup";
    EXPECT_EQ(report.active_backup_unknown.has_value(), c.unknown);
  }
}

// Something at a backup's name that is no backup Veltrask made (what the
// adapters find is tested in their own tests): no backup is made there, the
// original is not overwritten without its backup, and an entry is not
// installed from a stray.
TEST(SceneSwap, StraysAreNeitherWrittenNorInstalledFrom) {
  files::FileTest link;
  link.presence = files::Presence::kPresent;
  link.kind = files::FileKind::kLink;
  link.target = files::FileKind::kRegular;
  files::FileTest fifo;
  fifo.presence = files::Presence::kNotAFile;
  fifo.kind = fifo.target = files::FileKind::kFifo;
  struct Case {
    const char* name;
    std::string stray;
    files::FileTest found;
    int selected;
    bool installed;
    bool refused;
    std::vector<std::string> without_backup;
  };
  const Case cases[] = {
      {"a link to a file at the original's backup", kActiveSceneBackup, link, 1, false, true, {}},
      {"a FIFO at the original's backup, Original selected", kActiveSceneBackup, fifo, 0, false,
       true, {}},
      {"a link at the selected entry's backup", "b_CAR_LOT.BIN", link, 1, false, false,
       {"b_CAR_LOT.BIN"}},
      {"a FIFO at another entry's backup", "b_CAR_LOT.BIN", fifo, 2, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.WriteScenes();
    RecordingFs fs(game.fs(), game.platforms_dir());
    fs.stands[c.stray] = c.found;

    const SwapReport report = RunPhases(game, fs, c.selected);

    ASSERT_EQ(report.strays.size(), 1u);
    EXPECT_EQ(report.strays[0].name, c.stray);
    EXPECT_EQ(report.strays[0].found.kind, c.found.kind);
    for (const std::string& call : fs.calls) {
      EXPECT_EQ(call.find(c.stray + " >"), std::string::npos) << "installed from a stray";
      EXPECT_EQ(call.find("> " + c.stray), std::string::npos) << "written over a stray";
    }
    EXPECT_FALSE(game.Read(c.stray)) << "no backup is made at a stray's name";
    EXPECT_EQ(game.Read(kActiveSceneFile), c.installed
                                               ? SceneBytes(kScenes[static_cast<size_t>(c.selected)]
                                                                .scene_file)
                                               : SceneBytes(kActiveSceneFile));
    EXPECT_EQ(report.install_refused, c.refused);
    EXPECT_EQ(report.without_backup, c.without_backup);
    EXPECT_TRUE(report.failures.empty());
  }
}

// Before PlatformCrib.BIN is replaced, bytes of it that match no backup (a
// game patch, a scene put there by hand, a backup of the original that is
// not whole) are kept under a name of their own, once, and the install goes
// on; bytes that match a backup or a scene file are not kept. On the real
// disk, each platform's own way (a hard link, or a copy).
TEST(SceneSwap, WhatMatchesNoBackupIsKept) {
  struct Case {
    const char* name;
    Files before;  // besides the six scene files
    int selected;
    std::string crib_after;
    Files kept;  // the kept copies afterwards
  };
  const std::string crib = kActiveSceneFile;
  const Files later = With(AllBackedUp(), {{crib, SceneBytes("CAR_LOT.BIN")}});
  const Case cases[] = {
      {"a patched original, Car Lot chosen", With(AllBackedUp(), {{crib, "patched original"}}),
       1, SceneBytes("CAR_LOT.BIN"), {{"PlatformCrib.kept-1.BIN", "patched original"}}},
      {"the backup of the original a fragment, Car Lot chosen",
       With(AllBackedUp(), {{kActiveSceneBackup, "frag"}}), 1, SceneBytes("CAR_LOT.BIN"),
       {{"PlatformCrib.kept-1.BIN", SceneBytes(crib)}}},
      {"an empty PlatformCrib.BIN: kept too", With(AllBackedUp(), {{crib, ""}}), 2,
       SceneBytes("CAREER_SAFEHOUSE.BIN"), {{"PlatformCrib.kept-1.BIN", ""}}},
      {"kept copies there: the next number", With(AllBackedUp(), {{crib, "third"},
                                                                 {"PlatformCrib.kept-1.BIN", "1"},
                                                                 {"platformcrib.KEPT-4.bin", "4"}}),
       1, SceneBytes("CAR_LOT.BIN"),
       {{"PlatformCrib.kept-1.BIN", "1"}, {"platformcrib.KEPT-4.bin", "4"},
        {"PlatformCrib.kept-5.BIN", "third"}}},
      {"the same bytes kept before: not kept again",
       With(AllBackedUp(), {{crib, "patched"}, {"PlatformCrib.kept-1.BIN", "patched"}}), 1,
       SceneBytes("CAR_LOT.BIN"), {{"PlatformCrib.kept-1.BIN", "patched"}}},
      {"a later run: the installed scene is a backup's", later, 0, SceneBytes(crib), {}},
      {"a scene file changed since its backup: its bytes are not lost",
       With(AllBackedUp(), {{"CAR_LOT.BIN", "newer car lot"}, {crib, "newer car lot"}}), 0,
       SceneBytes(crib), {}},
      {"a first run: the new backup holds it", {}, 1, SceneBytes("CAR_LOT.BIN"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    Prepare(game, {}, c.before);
    const SwapReport report = RunPhases(game, game.fs(), c.selected);

    EXPECT_TRUE(report.all_copies_ok());
    EXPECT_EQ(report.installs_done, 1);
    EXPECT_EQ(game.Read(kActiveSceneFile), c.crib_after);
    Files kept;
    for (const auto& [name, bytes] : game.Snapshot()) {
      if (KeptCopyNumber(name) > 0) kept[name] = bytes;
    }
    EXPECT_EQ(kept, c.kept);
    const auto kept_before = std::count_if(c.before.begin(), c.before.end(), [](const auto& f) {
      return KeptCopyNumber(f.first) > 0;
    });
    EXPECT_EQ(report.kept.empty(), c.kept.size() == static_cast<size_t>(kept_before));
  }
}

// Where the bytes cannot be kept, PlatformCrib.BIN is not replaced.
TEST(SceneSwap, WhatCannotBeKeptIsNotReplaced) {
  TempGame game;
  Prepare(game, {}, With(AllBackedUp(), {{kActiveSceneFile, "patched original"}}));
  RecordingFs fs(game.fs(), game.platforms_dir());
  fs.fail_copy_to = {"PlatformCrib.kept-1.BIN"};
  fs.injected = {files::FsError::kNoSpace, "The disk is full."};

  const SwapReport report = RunPhases(game, fs, 1);

  EXPECT_EQ(game.Read(kActiveSceneFile), "patched original");
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].destination, "PlatformCrib.kept-1.BIN");
  EXPECT_EQ(report.installs_done, 0);
  EXPECT_TRUE(report.kept.empty());
}

// Entry 1's backup is not installed where it cannot be the original: empty,
// or a copy of PlatformCrib.BIN cut short. Anything else is installed, a
// small one too (the original may be the smallest scene).
TEST(SceneSwap, ABackupOfTheOriginalThatIsNotWholeIsNotInstalled) {
  const std::string original = SceneBytes(kActiveSceneFile);
  struct Case {
    const char* name;
    std::string backup;
    SwapReport::NotWhole told;
  };
  const Case cases[] = {
      {"empty", "", SwapReport::NotWhole::kEmpty},
      {"the original cut short", original.substr(0, original.size() / 2),
       SwapReport::NotWhole::kCutShort},
      {"smaller than every scene, not a part of PlatformCrib.BIN", "tiny",
       SwapReport::NotWhole::kNo},
      {"whole", original, SwapReport::NotWhole::kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    Prepare(game, {}, With(AllBackedUp(), {{kActiveSceneBackup, c.backup}}));
    const SwapReport report = RunPhases(game, game.fs(), 0);

    EXPECT_EQ(report.active_backup_not_whole, c.told);
    const bool installed = c.told == SwapReport::NotWhole::kNo;
    EXPECT_EQ(report.installs_done, installed ? 1 : 0);
    EXPECT_EQ(game.Read(kActiveSceneFile), installed ? c.backup : original);
    EXPECT_EQ(game.Read(kActiveSceneBackup), c.backup);
  }
}

TEST(SceneSwap, KeptCopyNames) {
  EXPECT_EQ(KeptCopyName(3), "PlatformCrib.kept-3.BIN");
  const std::pair<const char*, int> names[] = {
      {"PlatformCrib.kept-1.BIN", 1}, {"platformcrib.KEPT-12.bin", 12},
      {"PlatformCrib.kept-0.BIN", 0}, {"PlatformCrib.kept-01.BIN", 0},
      {"PlatformCrib.kept-.BIN", 0},  {"PlatformCrib.kept-1x.BIN", 0},
      {"PlatformCrib.kept-1.BIN.veltrask-1.tmp", 0}, {"b_PlatformCrib.BIN", 0},
      {"PlatformCrib.kept-1234567890.BIN", 0},
  };
  for (const auto& [name, n] : names) EXPECT_EQ(KeptCopyNumber(name), n) << name;
  // Never a backup's name nor a temporary copy's, which runs write or remove.
  EXPECT_FALSE(files::IsLeftoverCopy(KeptCopyName(1), game::SwapDestinations(), files::NameCase::kIgnored));
  EXPECT_EQ(KeptCopies({"b_CAR_LOT.BIN", "PlatformCrib.kept-10.BIN", "PlatformCrib.kept-2.BIN"}),
            (std::vector<std::string>{"PlatformCrib.kept-2.BIN", "PlatformCrib.kept-10.BIN"}));
}

// The adapters' own failures, on the real disk.
TEST(SceneSwap, ReadOnlyActiveSceneIsLeftAlone) {
  TempGame game;
  game.WriteScenes();
  game.SetReadOnly(kActiveSceneFile, true);
  Selection car_lot{};
  car_lot[1] = true;
  SwapReport report;
  RunBackupPhase(game.platforms_dir(), game.fs(), report);
  RunInstallPhase(game.platforms_dir(), car_lot, game.fs(), report);
  game.SetReadOnly(kActiveSceneFile, false);

  EXPECT_EQ(game.Snapshot(), AllBackedUp());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].destination, kActiveSceneFile);
  EXPECT_EQ(report.failures[0].result.error, testing::kReadOnlyRefusal);
  EXPECT_EQ(report.installs_done, 0);
}

TEST(SceneSwap, ReadOnlySceneGivesAWritableActiveScene) {
  TempGame game;
  game.WriteScenes();
  // Both the backup and the active scene descend from this file, and a copy on Windows normally
  // takes the read-only attribute along.
  game.SetReadOnly("CAR_LOT.BIN", true);
  Selection car_lot{};
  car_lot[1] = true;
  SwapReport report;
  RunBackupPhase(game.platforms_dir(), game.fs(), report);
  RunInstallPhase(game.platforms_dir(), car_lot, game.fs(), report);
  // A second install over the first must not be refused as read-only.
  Selection original{};
  original[0] = true;
  // No new backup phase: the original comes from the backup made before the first install.
  RunInstallPhase(game.platforms_dir(), original, game.fs(), report);
  game.SetReadOnly("CAR_LOT.BIN", false);

  // The report spans the backups and both installs, so one refused copy anywhere fails this.
  EXPECT_TRUE(report.all_copies_ok());
  EXPECT_EQ(game.Read(kActiveSceneFile), SceneBytes(kActiveSceneFile));
}

}  // namespace
}  // namespace veltrask::swap
