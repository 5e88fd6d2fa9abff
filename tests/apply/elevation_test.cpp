// The road to administrator rights: when the apply command asks, what a Yes
// and a No lead to, and the command line the restart passes on.
#include "apply/elevation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apply/apply_road.h"
#include "messages/closing.h"
#include "messages/road.h"
#include "cli/command_line.h"
#include "tests/support/fake_panel.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_fs.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_game.h"

namespace veltrask::apply {
namespace {

using cli::Command;
using cli::CommandKind;
using cli::CommandOutput;
using cli::CommandPlatform;
using cli::kExitDone;
using cli::ParseCommandLine;
using cli::ParsedCommandLine;
using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kInstallDirValue;
using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;
using game::SwapDestinations;
using locate::LocatorSources;
using registry::kLocalMachine;
using files::FsError;
using testing::FakePanel;
using testing::FakeRegistry;
using testing::kGameSubkey;
using testing::RecordingFs;
using testing::SceneBytes;
using testing::ScriptedAnswer;
using testing::TempGame;

constexpr int kCarLot = 1;

TEST(WindowsCommandLine, QuotesWhatTheSplitWouldBreak) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {"plain words", {"--apply", "2"}, "--apply 2"},
      {"none", {}, ""},
      {"empty", {"", "x"}, "\"\" x"},
      {"a space", {"C:\\Program Files\\Game"}, "\"C:\\Program Files\\Game\""},
      {"a trailing backslash, quoted: doubled before the closing quote",
       {"C:\\Program Files\\Game\\"}, "\"C:\\Program Files\\Game\\\\\""},
      {"a trailing backslash, not quoted: as it is", {"C:\\Games\\"}, "C:\\Games\\"},
      {"backslashes inside stay single", {"a\\\\b c"}, "\"a\\\\b c\""},
      {"a quote", {"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {"backslashes before a quote", {"a\\\"b"}, "\"a\\\\\\\"b\""},
      {"a tab and a line break", {"a\tb", "c\nd"}, "\"a\tb\" \"c\nd\""},
      {"non-ASCII", {"C:\\Spiele\\Größe"}, "C:\\Spiele\\Größe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsCommandLine(c.arguments), c.line);
  }
}

// What the restart passes on is what the restarted run's command line takes:
// the same entry, the same folder, and the mark that stops it asking.
TEST(RestartArguments, TheCommandLineTakesThem) {
  for (int entry = 0; entry < kSceneCount; ++entry) {
    SCOPED_TRACE(entry);
    const std::string dir = "C:\\Program Files (x86)\\EA GAMES\\Need for Speed Most Wanted\\";
    const ParsedCommandLine parsed =
        ParseCommandLine(RestartArguments(entry, dir), /*with_prefix=*/false);
    ASSERT_EQ(parsed.status, kExitDone) << parsed.error;
    EXPECT_EQ(parsed.command.kind, CommandKind::kApply);
    EXPECT_EQ(parsed.command.entry, entry);
    EXPECT_EQ(parsed.command.game_dir, dir);
    EXPECT_TRUE(parsed.command.elevated);
  }
}

class FakeElevation : public Elevation {
 public:
  bool MayAsk() override { return may_ask; }
  RestartResult RestartElevated(const std::vector<std::string>& arguments) override {
    restarts.push_back(arguments);
    return result;
  }

  bool may_ask = true;
  RestartResult result{true, {}};
  std::vector<std::vector<std::string>> restarts;
};

// The game, the registry naming it, and a file system over the real disk that
// refuses what a case says, as a folder without the right to write does.
struct Road {
  TempGame game;
  FakeRegistry registry;
  RecordingFs fs{game.fs(), game.platforms_dir()};
  FakePanel panel;
  FakeElevation elevation;

  Road() {
    panel.selected = kCarLot;
    game.WriteScenes();
    registry.Set(kLocalMachine, kGameSubkey, kInstallDirValue,
                 FakeRegistry::String(game.install_dir()));
    fs.injected = {FsError::kAccessDenied, "Access is denied."};
  }
  void RefuseEverything() {
    fs.refuse_probe = true;
    for (const std::string& name : SwapDestinations()) fs.fail_copy_to.insert(name);
  }
  void Run() {
    testing::OnePlace place(registry, fs);
    testing::RunLikeTheWindow(panel, place.sources, elevation);
  }
  int Copies() const {
    int n = 0;
    // "copy" and, where backups are placed only where none is, "copy-if-absent".
    for (const std::string& call : fs.calls) n += call.compare(0, 4, "copy") == 0;
    return n;
  }
  bool Probed() const {
    for (const std::string& call : fs.calls) {
      if (call.compare(0, 6, "probe ") == 0) return true;
    }
    return false;
  }
};

std::string Question(const std::string& dir) {
  return "yes/no: Veltrask may not write in the game's folder:\n" + dir +
         "\n\nRestart Veltrask as administrator to apply the selected menu background?";
}

enum Refusal { kNone, kEverything, kInstallOnly, kInstallReadOnly };

// A fresh game whose folder refuses what `refusal` says, and the panel set to
// choose `selected`.
void Refuse(Road& road, Refusal refusal, int selected) {
  if (refusal == kEverything) road.RefuseEverything();
  if (refusal == kInstallOnly) road.fs.fail_copy_to.insert(kActiveSceneFile);
  if (refusal == kInstallReadOnly) road.game.SetReadOnly(kActiveSceneFile, true);
  road.panel.selected = selected;
}

// Today's message: what a run that may not ask says of the same game, with
// its folder named `dir` (each test game has a folder of its own).
std::string Today(Refusal refusal, int selected, const std::string& dir) {
  Road road;
  Refuse(road, refusal, selected);
  road.elevation.may_ask = false;
  road.Run();
  if (refusal == kInstallReadOnly) road.game.SetReadOnly(kActiveSceneFile, false);
  EXPECT_FALSE(road.Probed());
  EXPECT_EQ(road.panel.messages.size(), 1u);
  std::string message = road.panel.messages.empty() ? "" : road.panel.messages[0];
  const std::string own = road.game.platforms_dir();
  for (size_t at = message.find(own); at != std::string::npos; at = message.find(own, at)) {
    message.replace(at, own.size(), dir);
    at += dir.size();
  }
  return message;
}

// What today's message is when the folder refuses every write: nothing was
// changed, said first, then the folder and what to do on Windows.
TEST(ElevationRoad, ARunThatMayNotAskTellsTheRefusal) {
  const std::string dir = "C:\\Games\\NFS\\FRONTEND\\PLATFORMS\\";
  const std::string expected =
      "No file was changed: Veltrask may not write in the game's folder:\n" + dir +
      "\n\nWindows refused the write (Access is denied.): the folder's rights do not let your "
      "account write there.\n\nStart Veltrask as administrator (right-click veltrask.exe > Run "
      "as administrator), or give your account the right to write in the folder (in its "
      "Properties > Security), then try again.";
  EXPECT_EQ(Today(kEverything, kCarLot, dir), expected);
}

TEST(ElevationRoad, AsksOnlyWhenARestartCouldHelp) {
  struct Case {
    const char* name;
    Refusal refusal;
    bool may_ask;
    int selected;
    std::vector<ScriptedAnswer> answers;
    RestartResult restart;
    // Expected: whether the question was asked, whether today's message
    // followed (and what was added to it), whether the folder was probed, how
    // many copies were tried, and whether the restart was made.
    bool asks;
    bool today;
    std::string added;
    bool probed;
    int copies;
    bool restarted;
  };
  const RestartResult started{true, {}};
  const RestartResult declined{false, "The operation was canceled by the user."};
  const Case cases[] = {
      {"refused before anything is written, Yes: the restart, and this run ends silently",
       kEverything, true, kCarLot, {testing::Yes()}, started, true, false, "", true, 0, true},
      {"refused, No: today's message", kEverything, true, kCarLot, {testing::No()}, started, true,
       true, "", true, 6, false},
      {"refused, Yes, but the prompt was declined: today's message and why", kEverything, true,
       kCarLot, {testing::Yes()}, declined, true, true,
       "\n\nVeltrask could not be restarted as administrator: "
       "The operation was canceled by the user.",
       true, 6, true},
      {"refused, but elevated or restarted already: never asks", kEverything, false, kCarLot, {},
       started, false, true, "", false, 6, false},
      {"refused part way, Yes: asked after the swap, the restart", kInstallOnly, true, kCarLot,
       {testing::Yes()}, started, true, false, "", true, 7, true},
      {"refused part way, No: today's message", kInstallOnly, true, kCarLot, {testing::No()},
       started, true, true, "", true, 7, false},
      {"a read-only file: rights would not help, no question", kInstallReadOnly, true, kCarLot, {},
       started, false, true, "", true, 7, false},
      {"nothing refused: no question", kNone, true, kCarLot, {}, started, false, true, "", true, 7,
       false},
      {"nothing selected: nothing to restart for, no probe", kEverything, true, -1, {}, started,
       false, true, "", false, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    const auto before = road.game.Snapshot();
    Refuse(road, c.refusal, c.selected);
    road.elevation.may_ask = c.may_ask;
    road.elevation.result = c.restart;
    road.panel.answers.assign(c.answers.begin(), c.answers.end());

    road.Run();
    if (c.refusal == kInstallReadOnly) road.game.SetReadOnly(kActiveSceneFile, false);

    std::vector<std::string> asked;
    if (c.asks) asked.push_back(Question(road.game.platforms_dir()));
    if (c.today) {
      asked.push_back("message: " + Today(c.refusal, c.selected, road.game.platforms_dir()) +
                      c.added);
    }
    EXPECT_EQ(road.panel.asked, asked);
    EXPECT_TRUE(road.panel.ended);
    EXPECT_EQ(road.Probed(), c.probed);
    EXPECT_EQ(road.Copies(), c.copies);
    if (c.restarted) {
      ASSERT_EQ(road.elevation.restarts.size(), 1u);
      EXPECT_EQ(road.elevation.restarts[0],
                (std::vector<std::string>{"--apply", "2", "--game-dir", road.game.install_dir(),
                                          "--elevated"}));
    } else {
      EXPECT_TRUE(road.elevation.restarts.empty());
    }
    // A refusal before the swap stops it before anything is written.
    if (c.refusal == kEverything && c.restarted && c.restart.started) {
      EXPECT_EQ(road.game.Snapshot(), before);
    }
  }
}

// The restarted run meets what the refused one left (here the backups, made
// before the install was refused) and finishes as any later run would.
TEST(ElevationRoad, TheRestartedRunFinishesTheJob) {
  Road first;
  first.fs.fail_copy_to.insert(kActiveSceneFile);
  first.panel.answers.push_back(testing::Yes());
  first.Run();
  ASSERT_EQ(first.elevation.restarts.size(), 1u);
  EXPECT_TRUE(first.panel.messages.empty());
  EXPECT_EQ(first.game.Read(kActiveSceneBackup), SceneBytes(kActiveSceneFile));
  EXPECT_EQ(first.game.Read(kActiveSceneFile), SceneBytes(kActiveSceneFile));

  // The same folder, now with the right to write, by a run that may not ask.
  RecordingFs fs(first.game.fs(), first.game.platforms_dir());
  FakePanel panel;
  panel.selected = kCarLot;
  FakeElevation restarted;
  restarted.may_ask = false;
  testing::OnePlace place(first.registry, fs);
  testing::RunLikeTheWindow(panel, place.sources, restarted);

  EXPECT_EQ(panel.asked, std::vector<std::string>{"message: Operations done."});
  EXPECT_EQ(first.game.Read(kActiveSceneFile), SceneBytes("CAR_LOT.BIN"));
  EXPECT_EQ(first.game.Read(kActiveSceneBackup), SceneBytes(kActiveSceneFile));
  int copies = 0;
  for (const std::string& call : fs.calls) copies += call.compare(0, 4, "copy") == 0;
  EXPECT_EQ(copies, 1) << "only the install: every backup is there";
}

// A file system whose VirtualStore for the game's platforms folder is a folder
// of the test's own.
class StoreFs : public RecordingFs {
 public:
  StoreFs(FileSystem& real, const std::string& platforms_dir, std::string store)
      : RecordingFs(real, platforms_dir), platforms_dir_(platforms_dir), store_(std::move(store)) {}
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override {
    if (folder == platforms_dir_) return store_;
    return std::nullopt;
  }

 private:
  std::string platforms_dir_, store_;
};

// The VirtualStore of a test: a folder in the game's folder, reached through
// its own path in the same file system, holding `copies`. Returns its path.
std::filesystem::path NativeStore(const TempGame& game) {
  return game.native_platforms().parent_path().parent_path() / "store";
}
std::string MakeStore(const TempGame& game, const std::vector<std::string>& copies) {
  std::filesystem::create_directory(NativeStore(game));
  for (const std::string& name : copies) {
    std::ofstream(NativeStore(game) / name, std::ios::binary) << "a VirtualStore copy";
  }
  return game.install_dir() + "store\\";
}
std::string ReadStore(const TempGame& game, const std::string& name) {
  std::ifstream in(NativeStore(game) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kStoreTail =
    "\nThe game may show the VirtualStore copy in place of the file in its own folder. "
    "Veltrask leaves these copies as they are.";

TEST(VirtualStoreNote, NamesTheCopiesAndTheirFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> copies;  // files made in the VirtualStore
    bool has_store;
    std::string note;                 // {store} stands for the store's folder
  };
  const Case cases[] = {
      {"no copies", {}, true, ""},
      {"a folder that is not virtualized", {}, false, ""},
      {"the active scene file",
       {"PlatformCrib.BIN"},
       true,
       "\n\nWindows keeps copies of PlatformCrib.BIN in the VirtualStore:\n{store}" + kStoreTail},
      {"scene files and backups, in catalogue order",
       {"b_NextGenSky.BIN", "CAR_LOT.BIN", "b_PlatformCrib.BIN"},
       true,
       "\n\nWindows keeps copies of b_PlatformCrib.BIN, CAR_LOT.BIN, b_NextGenSky.BIN in the "
       "VirtualStore:\n{store}" + kStoreTail},
      {"other files there do not count", {"readme.txt"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.WriteScenes();
    const std::string store = MakeStore(game, c.copies);
    StoreFs fs(game.fs(), c.has_store ? game.platforms_dir() : "", store);
    std::string expected = c.note;
    if (const size_t at = expected.find("{store}"); at != std::string::npos) {
      expected.replace(at, 7, store);
    }
    const auto before = game.Snapshot();
    EXPECT_EQ(VirtualStoreNote(fs, game.platforms_dir()), expected);
    EXPECT_EQ(game.Snapshot(), before) << "the note only looks";
    for (const std::string& name : c.copies) {
      EXPECT_EQ(ReadStore(game, name), "a VirtualStore copy") << name;
    }
  }
}

// The run that the restart starts is the command line's --apply: it names
// them as well.
TEST(VirtualStoreNote, TheCommandLineNamesThemToo) {
  struct Platform : CommandPlatform {
    Platform() : fs(game.fs(), game.platforms_dir(), MakeStore(game, {kActiveSceneFile})) {
      game.WriteScenes();
      registry.Set(kLocalMachine, kGameSubkey, kInstallDirValue,
                 FakeRegistry::String(game.install_dir()));
    }
    LocatorSources Sources(const std::string&) override { return place.sources; }
    bool ReadsWinePrefixes() override { return false; }
    bool CanRestartAsAdministrator() override { return false; }

    TempGame game;
    FakeRegistry registry;
    StoreFs fs;
    testing::OnePlace place{registry, fs};
  } platform;
  Command command;
  command.kind = CommandKind::kApply;
  command.entry = kCarLot;

  const CommandOutput output = RunCommand(command, platform);

  EXPECT_EQ(output.status, kExitDone);
  EXPECT_EQ(output.out, "Installed Car Lot in " + platform.game.platforms_dir() +
                            ".\nOperations done.\n\nWindows keeps copies of PlatformCrib.BIN in the "
                        "VirtualStore:\n" + platform.game.install_dir() + "store\\" +
                            kStoreTail + "\n");
  EXPECT_EQ(platform.game.Read(kActiveSceneFile), SceneBytes("CAR_LOT.BIN"));
}

}  // namespace
}  // namespace veltrask::apply
