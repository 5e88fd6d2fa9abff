#include "swap/scene_swap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/recording_fs.h"
#include "tests/support/temp_game.h"

namespace veltrask::swap {
namespace {

using testing::RecordingFs;
using testing::SceneBytes;
using testing::TempGame;
using Files = std::map<std::string, std::string>;

// All six scene files and all six backups, each backup a copy of its scene.
Files AllBackedUp() {
  Files files;
  for (const SceneEntry& e : kScenes) {
    files[e.scene_file] = SceneBytes(e.scene_file);
    files[e.backup_file] = SceneBytes(e.scene_file);
  }
  return files;
}

Files With(Files files, const Files& changes, const std::set<std::string>& removed = {}) {
  for (const auto& [name, bytes] : changes) files[name] = bytes;
  for (const std::string& name : removed) files.erase(name);
  return files;
}

struct Case {
  const char* name;
  std::set<std::string> absent;  // scene files not there before the run
  Files before;                  // further files there before the run, or other contents
  int selected;                  // index of the selected option, -1 for none
  std::set<std::string> failing;  // copies to these files fail
  Files after;                   // every file of the folder afterwards
  size_t failures;
  int installed;
  bool refused;
};

TEST(SceneSwap, BacksUpOnceThenInstallsTheSelectedScene) {
  const std::string crib = kActiveSceneFile;
  const Case cases[] = {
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
       With(AllBackedUp(), {}, {"NextGenSky.BIN", "b_NextGenSky.BIN"}), 2, 0, false},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.WriteScenes();
    for (const std::string& name : c.absent) game.Remove(name);
    for (const auto& [name, bytes] : c.before) game.Write(name, bytes);
    RecordingFs fs(game.fs(), game.platforms_dir());
    fs.fail_copy_to = c.failing;
    Selection selection{};
    if (c.selected >= 0) selection[c.selected] = true;

    SwapReport report;
    RunBackupPhase(game.platforms_dir(), fs, report);
    RunInstallPhase(game.platforms_dir(), selection, fs, report);

    EXPECT_EQ(game.Snapshot(), c.after);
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
    bool refused;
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
    game.WriteScenes();
    for (const auto& [name, bytes] : c.before) game.Write(name, bytes);
    RecordingFs fs(game.fs(), game.platforms_dir());
    fs.cannot_test = {c.cannot_test};
    Selection selection{};
    if (c.selected >= 0) selection[c.selected] = true;

    SwapReport report;
    RunBackupPhase(game.platforms_dir(), fs, report);
    RunInstallPhase(game.platforms_dir(), selection, fs, report);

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
    EXPECT_EQ(report.install_refused, c.refused);
  }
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
  EXPECT_EQ(report.failures[0].result.error, FsError::kReadOnly);
  EXPECT_EQ(report.installs_done, 0);
}

TEST(SceneSwap, ReadOnlySceneGivesAWritableActiveScene) {
  TempGame game;
  game.WriteScenes();
  game.SetReadOnly("CAR_LOT.BIN", true);
  Selection car_lot{};
  car_lot[1] = true;
  SwapReport report;
  RunBackupPhase(game.platforms_dir(), game.fs(), report);
  RunInstallPhase(game.platforms_dir(), car_lot, game.fs(), report);
  // A second install over the first must not be refused as read-only.
  Selection original{};
  original[0] = true;
  RunInstallPhase(game.platforms_dir(), original, game.fs(), report);
  game.SetReadOnly("CAR_LOT.BIN", false);

  EXPECT_TRUE(report.all_copies_ok());
  EXPECT_EQ(game.Read(kActiveSceneFile), SceneBytes(kActiveSceneFile));
}

}  // namespace
}  // namespace veltrask::swap
