/*
 * Runs the apply command against a temporary game folder, a fake registry and a fake panel, then
 * checks the messages, the panel and the bytes on disk. A Scenario holds these three: a test sets
 * the install folder and the selected entry first, calls Apply once, and looks at what is left.
 * Tests of runs that must write nothing wrap the file system in a RecordingFs and compare
 * snapshots, so an unwanted write shows even when the message is right. The last test touches no
 * files: it hands made-up swap reports to ClosingMessage and compares whole texts.
 */
#include "apply/apply_command.h"

#include <gtest/gtest.h>

#include <functional>

#include "apply/messages.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_panel.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_fs.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_game.h"

namespace veltrask::apply {
namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kGameKeyPath;
using registry::kLocalMachine;
using swap::FileSystem;
using swap::FsError;
using swap::SwapReport;
using testing::FakePanel;
using testing::FakeRegistry;
using testing::kGameSubkey;
using testing::RecordingFs;
using testing::SceneBytes;
using testing::TempGame;

// One game with its scenes on disk, and the registry and panel a run works with. Tests change the
// members directly between construction and Apply, and build a new Scenario for each table row, so
// no messages or files carry over from one row to the next.
struct Scenario {
  TempGame game;
  FakeRegistry registry;
  FakePanel panel;

  // Adds the game's key but no Install Dir value. The "value missing" row relies on this, as its
  // setup does nothing.
  Scenario() {
    game.WriteScenes();
    registry.AddKey(kLocalMachine, kGameSubkey);
  }
  void SetInstallDir(FakeRegistry::Value v) {
    registry.Set(kLocalMachine, kGameSubkey, "Install Dir", std::move(v));
  }
  // The file system is a parameter so that a test can pass game.fs() itself or a RecordingFs
  // around it. The messages are returned as a copy and stay in the panel too.
  std::vector<std::string> Apply(FileSystem& fs) {
    testing::OnePlace place(registry, fs);
    RunApplyCommand(panel, place.sources);
    return panel.messages;
  }
};

TEST(ApplyCommand, InstallsTheSelectedSceneAndSaysSo) {
  Scenario run;
  run.SetInstallDir(FakeRegistry::String(run.game.install_dir()));
  run.panel.selected = 1;

  EXPECT_EQ(run.Apply(run.game.fs()), std::vector<std::string>{"Operations done."});
  EXPECT_TRUE(run.panel.ended);
  EXPECT_EQ(run.panel.caption, run.game.platforms_dir());
  EXPECT_EQ(run.game.Read(kActiveSceneFile), SceneBytes("CAR_LOT.BIN"));
  // The backup must hold the bytes the active scene had before the run. Had the install come
  // before the backup, CAR_LOT.BIN's bytes would be here instead.
  EXPECT_EQ(run.game.Read(kActiveSceneBackup), SceneBytes(kActiveSceneFile));
}

TEST(ApplyCommand, AddsTheMissingSeparator) {
  Scenario run;
  std::string dir = run.game.install_dir();
  // install_dir() ends in a separator, so dropping one character gives the same folder without it.
  // The caption check below shows that the command put it back before adding the platforms folder.
  dir.pop_back();
  run.SetInstallDir(FakeRegistry::String(dir));
  run.panel.selected = 2;

  EXPECT_EQ(run.Apply(run.game.fs()), std::vector<std::string>{"Operations done."});
  EXPECT_EQ(run.panel.caption, run.game.platforms_dir());
  EXPECT_EQ(run.game.Read(kActiveSceneFile), SceneBytes("CAREER_SAFEHOUSE.BIN"));
}

// Whatever the registry holds, no usable folder means no file is touched: not
// in the game, and not in a folder relative to the current directory. With the
// registry the only place and no question asked, the one message says why.
TEST(ApplyCommand, NoInstallationFolderTouchesNoFile) {
  // A row changes the scenario through `setup`, and `says` is only a part of the expected message,
  // since the rest of the text is common to the rows. The too long row gives 3 + 300 = 303
  // characters, over the limit of 254 that its message names.
  struct Case {
    const char* name;
    std::function<void(Scenario&)> setup;
    const char* says;
  };
  const Case cases[] = {
      {"key missing", [](Scenario& r) { r.registry = FakeRegistry(); }, "was not found in the registry"},
      {"value missing", [](Scenario&) {}, "was not found in the registry"},
      {"empty value", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("")); },
       "was not found in the registry"},
      {"only spaces", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("    ")); },
       "was not found in the registry"},
      {"no data", [](Scenario& r) { r.SetInstallDir(FakeRegistry::Value{registry::kRegSz, {}}); },
       "was not found in the registry"},
      {"too long", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("C:\\" + std::string(300, 'a'))); },
       "is too long: Veltrask reads at most 254 characters."},
      {"the registry refuses",
       [](Scenario& r) { r.registry.open_status = registry::kAccessDenied; },
       "could not be read from the registry (error 5).\nthe registry's text for 5\n"},
      {"a number", [](Scenario& r) { r.SetInstallDir(FakeRegistry::Value{registry::kRegDword, {0x1e, 0, 0, 0}}); },
       "is not a full folder path:\n?\n"},
      {"the text Error", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("Error")); },
       "is not a full folder path:\nError"},
      {"relative path", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("Games\\NFS\\")); },
       "is not a full folder path:\nGames\\NFS\\"},
      {"list of strings",
       [](Scenario& r) {
         // The length 13 is needed because the text holds null characters: 5 for the first path, 1
         // null, 5 for the second path, 2 nulls. Without it the string would end at the first
         // null, after 5 characters, and the value would not be a list. The message is expected to
         // show the first path.
         r.SetInstallDir(FakeRegistry::Bytes(registry::kRegMultiSz, std::u16string(u"C:\\A\\\0C:\\B\\\0\0", 13)));
       },
       "is not a full folder path:\nC:\\A\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario run;
    // Runs after the constructor, so the "key missing" row can replace the whole registry and lose
    // the key added there.
    c.setup(run);
    run.panel.selected = 1;
    run.panel.cannot_ask = true;
    RecordingFs fs(run.game.fs(), run.game.platforms_dir());
    const auto before = run.game.Snapshot();

    const std::vector<std::string> messages = run.Apply(fs);

    // Fatal, because the lines below index messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(kGameKeyPath), std::string::npos) << messages[0];
    // Stronger than the snapshot: it also rules out mere look-ups, and calls on a folder outside
    // the game, which the snapshot would not show.
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_EQ(run.game.Snapshot(), before);
    EXPECT_EQ(run.panel.caption, "hidden");
    EXPECT_FALSE(run.panel.ended) << "nothing was written: the window stays for another try";
  }
}

// A folder that is there but has no platforms folder is named with the
// platforms folder it lacks; one that is not there is named as missing.
TEST(ApplyCommand, MissingPlatformsFolderIsNamed) {
  struct Case {
    const char* name;
    std::string sub;  // below the installation folder
    std::string says;
  };
  const Case cases[] = {
      {"no such folder", "Elsewhere\\", "\nbut the folder does not exist."},
      {"no platforms folder", "FRONTEND\\",
       "\nbut the folder {}FRONTEND\\FRONTEND\\PLATFORMS\\ does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario run;
    // The sub path goes straight after the install folder's final separator. With "FRONTEND\\" the
    // folder exists, but the platforms folder is then sought below it, which gives
    // FRONTEND\FRONTEND\PLATFORMS\.
    const std::string elsewhere = run.game.install_dir() + c.sub;
    run.SetInstallDir(FakeRegistry::String(elsewhere));
    run.panel.selected = 1;
    run.panel.cannot_ask = true;
    RecordingFs fs(run.game.fs(), run.game.platforms_dir());
    const auto before = run.game.Snapshot();

    const std::vector<std::string> messages = run.Apply(fs);

    ASSERT_EQ(messages.size(), 1u);
    std::string says = c.says;
    if (says.find("{}") != std::string::npos) says.replace(says.find("{}"), 2, run.game.install_dir());
    EXPECT_NE(messages[0].find("is\n" + elsewhere + says), std::string::npos) << messages[0];
    // rfind with position 0 looks at the start of the string alone, so it gives 0 just for a call
    // that begins with "copy". Other calls are allowed here, unlike in the test above, since the
    // folder has to be looked at to be found missing.
    for (const std::string& call : fs.calls) EXPECT_NE(call.rfind("copy", 0), 0u) << call;
    EXPECT_EQ(run.game.Snapshot(), before);
    EXPECT_FALSE(run.panel.ended) << "nothing was written: the window stays for another try";
  }
}

TEST(ApplyCommand, ReadOnlyActiveSceneIsReported) {
  Scenario run;
  run.SetInstallDir(FakeRegistry::String(run.game.install_dir()));
  run.panel.selected = 1;
  run.game.SetReadOnly(kActiveSceneFile, true);

  const std::vector<std::string> messages = run.Apply(run.game.fs());
  // Cleared before the checks, because a failed ASSERT_EQ leaves the test at once and the file
  // would stay read-only.
  run.game.SetReadOnly(kActiveSceneFile, false);

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Not everything could be done.\n"
            "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: The file is marked read-only."
            "\n\nThe selected menu background was not installed."
            "\n\nClear the read-only mark of PlatformCrib.BIN (in its properties), then try again.");
  EXPECT_EQ(run.game.Read(kActiveSceneFile), SceneBytes(kActiveSceneFile));
  // The backup was made although the install was refused. Something was written, so the panel ends
  // here, while the runs that wrote nothing keep it open.
  EXPECT_EQ(run.game.Read("b_CAR_LOT.BIN"), SceneBytes("CAR_LOT.BIN"));
  EXPECT_TRUE(run.panel.ended);
}

TEST(ApplyCommand, ClosingMessages) {
  // Ends in a separator, as the messages print it unchanged.
  const std::string dir = "C:\\Games\\NFS\\FRONTEND\\PLATFORMS\\";
  using F = SwapReport::Failure;
  struct Case {
    const char* name;
    SwapReport report;
    std::string message;
  };
  // In a report the two numbers after the failures are installs attempted and done. The flag is
  // true in the rows where PlatformCrib.BIN has no backup, and there the install is reported as
  // not done even with 0 attempted. The first list names absent scene files, which alone spoil
  // nothing: NextGenSky.BIN and CAR_LOT.BIN absent still give "Operations done." The second list
  // names the absent file that was selected, and that is told as a failure.
  const Case cases[] = {
      {"all went well", {{}, 1, 1, false}, "Operations done."},
      {"nothing selected, all went well", {{}, 0, 0, false}, "Operations done."},
      {"a backup failed, the scene was installed",
       {{F{"NextGenSky.BIN", "b_NextGenSky.BIN",
           {FsError::kNotFound, "The system cannot find the file specified."}}},
        1, 1, false},
       "Not everything could be done.\n"
       "\nCould not back up NextGenSky.BIN as b_NextGenSky.BIN: The system cannot find the file "
       "specified.\n\nThe selected menu background was installed."},
      {"writes refused",
       {{F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", {FsError::kAccessDenied, "Access is denied."}}},
        0, 0, true},
       "Not everything could be done.\n"
       "\nCould not back up PlatformCrib.BIN as b_PlatformCrib.BIN: Access is denied."
       "\nPlatformCrib.BIN has no backup (b_PlatformCrib.BIN), so it was left as it is."
       "\n\nThe selected menu background was not installed."
       "\n\nVeltrask needs the right to write in the game's folder:\n" + dir},
      {"the active scene file and its backup missing",
       {{}, 0, 0, true, {"PlatformCrib.BIN"}, {}},
       "Not everything could be done.\n"
       "\nPlatformCrib.BIN is missing from the game's folder, and so is its backup "
       "(b_PlatformCrib.BIN)."
       "\n\nThe selected menu background was not installed."},
      {"scene files absent whose entries are not selected",
       {{}, 1, 1, false, {"NextGenSky.BIN", "CAR_LOT.BIN"}, {}},
       "Operations done."},
      {"the selected scene's file and backup absent",
       {{}, 1, 0, false, {"NextGenSky.BIN"}, {"NextGenSky.BIN"}},
       "Not everything could be done.\n"
       "\nThe selected menu background cannot be installed: its scene file NextGenSky.BIN is "
       "not in the game's folder. PlatformCrib.BIN was left as it is."},
      {"a scene absent, another copy refused",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", {FsError::kAccessDenied, "Access is denied."}}},
        1, 1, false, {"NextGenSky.BIN"}, {}},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: Access is denied."
       "\n\nThe selected menu background was installed."
       "\n\nVeltrask needs the right to write in the game's folder:\n" + dir},
      {"the game holds the file open",
       {{F{"b_CAR_LOT.BIN", "PlatformCrib.BIN",
           {FsError::kInUse, "The process cannot access the file because it is being used by "
                             "another process."}}},
        1, 0, false},
       "Not everything could be done.\n"
       "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: The process cannot access the file "
       "because it is being used by another process.\n\nThe selected menu background was not "
       "installed.\n\nAnother program is using the file (is the game running?). Close it, then "
       "try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole text, so the order of the sentences and the blank lines between them are
    // checked as well.
    EXPECT_EQ(ClosingMessage(c.report, dir), c.message);
  }
}

}  // namespace
}  // namespace veltrask::apply
