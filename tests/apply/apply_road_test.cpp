/*
 * Checks a run of the apply command from the registry value to the message shown, and the folder
 * hold that keeps two runs apart. A Scenario joins a temporary game, a fake registry and a fake
 * panel; its Apply drives the run as the window does, and ApplyWritingNothing adds the checks for
 * a run that must leave the game as it was. The waiting test calls RunApplyRoad directly, with a
 * second thread that holds the folder. The tests at the end touch no files: they give made-up swap
 * reports, and in one test the reason for a refused write, to ClosingMessage and compare whole
 * texts.
 */
#include "apply/apply_road.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "messages/closing.h"
#include "messages/road.h"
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
using files::FileKind;
using files::FileSystem;
using files::FsError;
using files::FsResult;
using swap::SwapReport;
using testing::FakePanel;
using testing::FakeRegistry;
using testing::kGameSubkey;
using testing::RecordingFs;
using testing::SceneBytes;
using testing::TempGame;

// The state of one run. A test sets the install folder and the panel's selection before it
// applies, and table tests build a new Scenario for each row, so that neither files nor messages
// pass from one row to another.
struct Scenario {
  TempGame game;
  FakeRegistry registry;
  FakePanel panel;

  // The key is there from the start but holds no Install Dir value, which is just what the "value
  // missing" row needs; a test that wants a usable folder has to call SetInstallDir.
  Scenario() {
    game.WriteScenes();
    registry.AddKey(kLocalMachine, kGameSubkey);
  }
  void SetInstallDir(FakeRegistry::Value v) {
    registry.Set(kLocalMachine, kGameSubkey, "Install Dir", std::move(v));
  }
  // The place is built here, at the moment of the run, from the registry as the test has left it
  // and from the file system it passes, which may be a RecordingFs around the game's own.
  std::vector<std::string> Apply(FileSystem& fs) {
    testing::OnePlace place(registry, fs);
    testing::RunLikeTheWindow(panel, place.sources);
    return panel.messages;
  }
  // Applies option 1 through fs with no question to ask, for a run that must
  // write nothing: checks the game's files are as they were and the window
  // stays for another try, and returns the messages.
  std::vector<std::string> ApplyWritingNothing(FileSystem& fs) {
    // A real selection, so that a run which wrongly went on would have a scene to install and the
    // snapshot would show it.
    panel.selected = 1;
    panel.can_ask = false;
    // Taken before the run, as there is nothing else to compare the game's files with afterwards.
    const auto before = game.Snapshot();
    std::vector<std::string> messages = Apply(fs);
    // These checks do not stop the test: GoogleTest allows its fatal ones just in functions that
    // return void, and this one returns the messages.
    EXPECT_EQ(game.Snapshot(), before);
    EXPECT_FALSE(panel.ended) << "nothing was written: the window stays for another try";
    return messages;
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
  // Proves the order of the two copies: the backup holds what the active scene held before the
  // run, not the scene that was just installed.
  EXPECT_EQ(run.game.Read(kActiveSceneBackup), SceneBytes(kActiveSceneFile));
}

TEST(ApplyCommand, AddsTheMissingSeparator) {
  Scenario run;
  std::string dir = run.game.install_dir();
  // Takes off the final separator that install_dir() ends in. A run that joined the paths without
  // putting it back would look for a folder whose name runs into FRONTEND, and the caption would
  // differ.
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
  // `says` is the part of the message that is particular to the row; the registry key, which each
  // message must name, is checked apart. The limit row uses 3 + 300 = 303 characters against the
  // 254 that may be read.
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
       "could not be read from the registry:\nthe registry's text for 5 (error 5)\n"},
      {"a number", [](Scenario& r) { r.SetInstallDir(FakeRegistry::Value{registry::kRegDword, {0x1e, 0, 0, 0}}); },
       "is not a full folder path:\n?\n"},
      {"the text Error", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("Error")); },
       "is not a full folder path:\nError"},
      {"relative path", [](Scenario& r) { r.SetInstallDir(FakeRegistry::String("Games\\NFS\\")); },
       "is not a full folder path:\nGames\\NFS\\"},
      {"list of strings",
       [](Scenario& r) {
         // A list of two paths, each ended by a null, with one more null to end the list: 5 + 1 +
         // 5 + 1 + 1 = 13 characters. The count must be given, since a string built from the
         // literal alone would stop after the first 5. The expected message names the first path.
         r.SetInstallDir(FakeRegistry::Bytes(registry::kRegMultiSz, std::u16string(u"C:\\A\\\0C:\\B\\\0\0", 13)));
       },
       "is not a full folder path:\nC:\\A\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario run;
    // Comes after the Scenario constructor, so a row may undo what that did: "key missing" puts an
    // empty registry in place of the prepared one.
    c.setup(run);
    RecordingFs fs(run.game.fs(), run.game.platforms_dir());

    const std::vector<std::string> messages = run.ApplyWritingNothing(fs);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(kGameKeyPath), std::string::npos) << messages[0];
    // No call at all is expected, not even a look. This also covers a relative path such as
    // Games\NFS\, which would lead to a folder outside the game, where the snapshot does not
    // reach.
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_EQ(run.panel.caption, "hidden");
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
    const std::string elsewhere = run.game.install_dir() + c.sub;
    run.SetInstallDir(FakeRegistry::String(elsewhere));
    RecordingFs fs(run.game.fs(), run.game.platforms_dir());

    const std::vector<std::string> messages = run.ApplyWritingNothing(fs);

    ASSERT_EQ(messages.size(), 1u);
    std::string says = c.says;
    // Puts the real install folder where the table has {}, as the temporary folder's path is not
    // known when the row is written. The 2 is the length of the mark; a row without the mark is
    // left alone.
    if (says.find("{}") != std::string::npos) says.replace(says.find("{}"), 2, run.game.install_dir());
    // Looks for the folder and the reason as one piece, so a message that named another folder, or
    // gave the reason elsewhere, would not pass.
    EXPECT_NE(messages[0].find("is\n" + elsewhere + says), std::string::npos) << messages[0];
    // The folder has to be looked at here, so calls are expected, but none may begin with "copy".
    // With position 0, rfind matches at the very start of the call or not at all.
    for (const std::string& call : fs.calls) EXPECT_NE(call.rfind("copy", 0), 0u) << call;
  }
}

TEST(ApplyCommand, ReadOnlyActiveSceneIsReported) {
  Scenario run;
  run.SetInstallDir(FakeRegistry::String(run.game.install_dir()));
  run.panel.selected = 1;
  run.game.SetReadOnly(kActiveSceneFile, true);

  const std::vector<std::string> messages = run.Apply(run.game.fs());
  // Done before the checks: a failed ASSERT_EQ returns from the test and would leave the file
  // without its write permission.
  run.game.SetReadOnly(kActiveSceneFile, false);

  ASSERT_EQ(messages.size(), 1u);
  // Each build in its own system's words.
  EXPECT_EQ(messages[0],
            testing::kReadOnlyRefusal == FsError::kReadOnly
                ? "Not everything could be done.\n"
                  "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: The file is marked "
                  "read-only."
                  "\n\nThe selected menu background was not installed."
                  "\n\nClear the read-only mark of PlatformCrib.BIN (in its properties), then "
                  "try again."
                : "Not everything could be done.\n"
                  "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: The file has no write "
                  "permission."
                  "\n\nThe selected menu background was not installed."
                  "\n\nGive PlatformCrib.BIN the permission to be written (chmod u+w "
                  "PlatformCrib.BIN in the game's folder), then try again.");
  EXPECT_EQ(run.game.Read(kActiveSceneFile), SceneBytes(kActiveSceneFile));
  // The copy to the backup went well before the install was refused. That is why the panel ends,
  // although the message reports a failure: files were written.
  EXPECT_EQ(run.game.Read("b_CAR_LOT.BIN"), SceneBytes("CAR_LOT.BIN"));
  EXPECT_TRUE(run.panel.ended);
}

// A link to a file, as FileSystem::FileExists tells it.
files::FileTest Link() {
  // `kind` tells what stands at the name itself and `target` what the link leads to. The message
  // built from this says "a symbolic link to a file", and needs both for that.
  files::FileTest link;
  link.presence = files::Presence::kPresent;
  link.kind = files::FileKind::kLink;
  link.target = files::FileKind::kRegular;
  return link;
}

// One hold on a game's folder at a time, in this process as in any other,
// whichever path names the folder; let go, it can be had again.
TEST(FolderLock, OneHoldAtATime) {
  TempGame game;
  FileSystem& fs = game.fs();
  std::unique_ptr<files::FolderLock> first, second;
  // Fatal, because without a first hold the refusal checked below would mean nothing.
  ASSERT_TRUE(fs.LockFolder(game.platforms_dir(), &first).ok());
  ASSERT_NE(first, nullptr);
  // Another spelling of the same folder: another case, no final separator.
  const std::string other_path = game.install_dir() + "frontend\\platforms";
  // The same thread asks again and is refused, so a hold cannot be taken twice even by the one who
  // has it. The refusal must be kInUse, and no lock may be handed out with it.
  EXPECT_EQ(fs.LockFolder(other_path, &second).error, FsError::kInUse);
  EXPECT_EQ(second, nullptr);
  // Destroying the FolderLock lets the folder go; there is no separate call for it.
  first.reset();
  EXPECT_TRUE(fs.LockFolder(other_path, &second).ok());
  // Empties `second` before it is passed again, so that the null check at the end tells something
  // about the failed call.
  second.reset();

  // A folder that is not there must give an error other than kInUse, with a reason in words, so
  // that a caller can tell it from a folder another run is holding.
  const files::FsResult missing = fs.LockFolder(game.install_dir() + "NO FOLDER\\", &second);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error, FsError::kInUse);
  EXPECT_FALSE(missing.reason.empty());
  EXPECT_EQ(second, nullptr);
}

// A run that meets another run's hold on the folder waits for it; one that
// waits in vain writes nothing and says why.
TEST(ApplyCommand, WaitsForAnotherRunInTheFolder) {
  Scenario run;
  run.SetInstallDir(FakeRegistry::String(run.game.install_dir()));
  const std::string dir = run.game.platforms_dir();
  // Built here and not through Scenario::Apply, because the test sets the patience in the request
  // and reads the outcome that RunApplyRoad returns.
  testing::OnePlace place(run.registry, run.game.fs());
  ApplyRequest request;
  request.selection[1] = true;
  using Clock = std::chrono::steady_clock;
  // The other run's hold, taken on a thread of its own and let go once
  // `let_go` is ready; *taken_at says when it was had.
  const auto hold_until = [&](std::shared_future<void> let_go, Clock::time_point* taken_at) {
    // Tells the caller when the hold has been tried for. The function waits for it before it
    // returns, so the run under test cannot reach the folder ahead of the other thread.
    std::promise<bool> held;
    std::future<bool> taken = held.get_future();
    // `let_go` and `taken_at` are copied into the thread, since it goes on after this function has
    // returned and its parameters are gone.
    std::thread other([&, let_go, taken_at] {
      // Belongs to the thread's function, so the hold ends when that function returns, which is
      // after let_go.wait() below.
      std::unique_ptr<files::FolderLock> lock;
      const bool ok = run.game.fs().LockFolder(dir, &lock).ok();
      *taken_at = Clock::now();
      // Comes after *taken_at is written: once the caller has the value from the future, it may
      // read the time without a further lock.
      held.set_value(ok);
      let_go.wait();
    });
    EXPECT_TRUE(taken.get());
    return other;
  };

  // Held until the run has given up, however long it took to get there.
  const auto before = run.game.Snapshot();
  // Short, as this run is meant to wait in vain and the test lasts at least as long as it does.
  request.lock_patience = std::chrono::milliseconds(100);
  // A promise and no fixed time: the hold outlasts the run on a slow machine as well, so the run
  // cannot get the folder by luck.
  std::promise<void> gave_up_told;
  Clock::time_point taken_at;
  std::thread other = hold_until(gave_up_told.get_future().share(), &taken_at);
  const ApplyOutcome gave_up = RunApplyRoad(request, place.sources, nullptr, NoElevation::Instance());
  gave_up_told.set_value();
  // The thread must be joined before `other` is given a new one further down; assigning to a
  // std::thread that still runs ends the program.
  other.join();
  // kLocked sets this end apart from a swap that went wrong, and the snapshot below shows that the
  // wait came before any write.
  EXPECT_EQ(gave_up.end, ApplyOutcome::End::kLocked);
  EXPECT_FALSE(gave_up.done);
  EXPECT_EQ(gave_up.message, messages::FolderBusyMessage(dir));
  EXPECT_EQ(run.game.Snapshot(), before);

  // Let go 150 ms after it was had: the run, which waits up to 3 s, is done,
  // and ends after the hold did.
  request.lock_patience = files::kLockPatience;
  // A new promise, since the first one has been fulfilled and a promise can be fulfilled once.
  std::promise<void> timer;
  std::shared_future<void> released = timer.get_future().share();
  other = hold_until(released, &taken_at);
  std::thread release([&] {
    // Counts from the time the hold was had, not from the start of this thread, so the hold lasts
    // at least 150 ms however late the thread starts. Reading taken_at here is in order, because
    // hold_until returned after it was set.
    std::this_thread::sleep_until(taken_at + std::chrono::milliseconds(150));
    timer.set_value();
  });
  const ApplyOutcome waited = RunApplyRoad(request, place.sources, nullptr, NoElevation::Instance());
  // Read before the joins, so that the time spent waiting for the two threads is not counted as
  // part of the run.
  const auto ended = Clock::now();
  release.join();
  other.join();
  EXPECT_EQ(waited.message, "Operations done.");
  // The run can have the folder at 150 ms after taken_at at the earliest, so a shorter time would
  // mean it did not wait. No upper limit is checked, as that would depend on the machine's load.
  EXPECT_GE(ended - taken_at, std::chrono::milliseconds(150));
  EXPECT_EQ(run.game.Read(kActiveSceneFile), SceneBytes("CAR_LOT.BIN"));
}

TEST(ApplyCommand, ClosingMessages) {
  // Ends in a separator, because the expected texts join it to what follows as it stands. One row
  // gives the same folder without the separator as its path on the disk, and must not have it
  // named a second time.
  const std::string dir = "C:\\Games\\NFS\\FRONTEND\\PLATFORMS\\";
  using F = SwapReport::Failure;
  // The refusal that many rows share. Rows with the same error and the same words are what the
  // grouping of failures into one sentence is tested with.
  const FsResult denied = {FsError::kAccessDenied, "Access is denied."};
  // The last two fields have defaults, so a row names them just when it is about the path on the
  // disk or a run restarted as administrator; a row that gives the second has to write the first
  // as "".
  struct Case {
    const char* name;
    SwapReport report;
    std::string message;
    std::string on_disk = "";        // the folder's path on the disk
    bool as_administrator = false;   // the run restarted as administrator
  };
  // Opens the message where each failure is a kAccessDenied and nothing was installed. One failure
  // of another kind, or an install that was done, brings back "Not everything could be done." and
  // the list of failures.
  const std::string kNothingChanged =
      "No file was changed: Veltrask may not write in the game's folder:\n";
  // Follows the folder in the rows where nothing was changed. The words in brackets are the reason
  // carried by the failure, so this text fits rows that were refused with "Access is denied." and
  // no others.
  const std::string kWindowsWhy =
      "\n\nWindows refused the write (Access is denied.): the folder's rights do not let your "
      "account write there.\n\nStart Veltrask as administrator (right-click veltrask.exe > Run "
      "as administrator), or give your account the right to write in the folder (in its "
      "Properties > Security), then try again.";
  // A report starts with its failures, then installs attempted, installs done, and a flag that is
  // true in the rows where PlatformCrib.BIN has no backup. Failures with one reason share a
  // sentence: CAR_LOT.BIN and CAREER_SAFEHOUSE.BIN, both denied, are told together and without
  // backup names, while NextGenSky.BIN, for which the disk was full, gets its own. A failed
  // install has its own sentence too. Not flushed is not the same as not done: that row counts 1
  // attempted and 1 done and still says the scene was installed.
  const Case cases[] = {
      {"all went well", {{}, 1, 1, false}, "Operations done."},
      {"every backup refused, nothing changed: that first, then why and what to do",
       {{F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", denied},
         F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", denied},
         F{"NextGenSky.BIN", "b_NextGenSky.BIN", denied}},
        1, 0, true},
       kNothingChanged + dir + kWindowsWhy},
      {"two reasons, two sentences; the install a sentence of its own",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", denied},
         F{"NextGenSky.BIN", "b_NextGenSky.BIN", {FsError::kNoSpace, "The disk is full."}},
         F{"CAREER_SAFEHOUSE.BIN", "b_CAREER_SAFEHOUSE.BIN", denied},
         F{"b_CAR_LOT.BIN", "PlatformCrib.BIN", denied}},
        1, 0, false},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN and CAREER_SAFEHOUSE.BIN: Access is denied."
       "\nCould not back up NextGenSky.BIN as b_NextGenSky.BIN: The disk is full."
       "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: Access is denied."
       "\n\nThe selected menu background was not installed."
       "\n\nVeltrask needs the right to write in the game's folder:\n" + dir},
      {"refused on a Wine prefix's drive: the folder on the disk too",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", denied}}, 1, 1, false},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: Access is denied."
       "\n\nThe selected menu background was installed."
       "\n\nVeltrask needs the right to write in the game's folder:\n" + dir +
           "\nOn the disk: /home/p/.wine/drive_c/Games/NFS/FRONTEND/PLATFORMS",
       "/home/p/.wine/drive_c/Games/NFS/FRONTEND/PLATFORMS"},
      {"the same folder on the disk, without its final separator: named once",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", denied}}, 1, 1, false},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: Access is denied."
       "\n\nThe selected menu background was installed."
       "\n\nVeltrask needs the right to write in the game's folder:\n" + dir,
       "C:\\Games\\NFS\\FRONTEND\\PLATFORMS"},
      {"refused to the run restarted as administrator",
       {{F{"b_CAR_LOT.BIN", "PlatformCrib.BIN", denied}}, 1, 0, false},
       "No file was changed. Administrator rights were refused too: even as administrator, "
       "Veltrask may not write in the game's folder:\n" + dir +
           "\n\nThis happens when the drive or its mount is read-only, when a file is marked "
           "read-only, or when another program holds a file open.",
       "", true},
      {"nothing selected, all went well", {{}, 0, 0, false}, "Operations done."},
      {"a backup failed, the scene was installed",
       {{F{"NextGenSky.BIN", "b_NextGenSky.BIN",
           {FsError::kNotFound, "The system cannot find the file specified."}}},
        1, 1, false},
       "Not everything could be done.\n"
       "\nCould not back up NextGenSky.BIN as b_NextGenSky.BIN: The system cannot find the file "
       "specified.\n\nThe selected menu background was installed."},
      {"the one write refused: nothing changed",
       {{F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", {FsError::kAccessDenied, "Access is denied."}}},
        0, 0, true},
       kNothingChanged + dir + kWindowsWhy},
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
      {"a link at the original's backup",
       {{}, 0, 0, true, {}, {}, {{kActiveSceneBackup, Link()}}},
       "Not everything could be done.\n"
       "\nb_PlatformCrib.BIN is a symbolic link to a file, not a backup Veltrask made. It was "
       "left as it is, and no backup was made there."
       "\nPlatformCrib.BIN has no backup (b_PlatformCrib.BIN), so it was left as it is."
       "\n\nThe selected menu background was not installed."},
      {"a FIFO as the selected scene file: its install told once, as the consequence",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN",
           {FsError::kNotAFile, "Not a regular file.", FileKind::kFifo, FileKind::kFifo}}},
        1, 0, false, {}, {}, {}, {"b_CAR_LOT.BIN"}},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: CAR_LOT.BIN is a FIFO (named pipe), "
       "not a regular file."
       "\n\nThe selected menu background was not installed: it has no backup (b_CAR_LOT.BIN) "
       "to install from."},
      {"a folder at the active scene file's name",
       {{F{"b_CAR_LOT.BIN", "PlatformCrib.BIN",
           {FsError::kNotAFile, "Is a directory", FileKind::kFolder, FileKind::kFolder}}},
        1, 0, false},
       "Not everything could be done.\n"
       "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: PlatformCrib.BIN is a folder, not "
       "a regular file.\n\nThe selected menu background was not installed."},
      {"a scene file that may not be read",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", {FsError::kReadDenied, "Permission denied"}}}, 1, 1,
        false},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: Permission denied"
       "\n\nThe selected menu background was installed."
       "\n\nVeltrask needs the right to read CAR_LOT.BIN."},
      {"a folder that may be written but not listed",
       {{F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", {FsError::kListDenied, "Permission denied"}}},
        0, 0, true},
       "Not everything could be done.\n"
       "\nCould not back up PlatformCrib.BIN as b_PlatformCrib.BIN: Permission denied"
       "\nPlatformCrib.BIN has no backup (b_PlatformCrib.BIN), so it was left as it is."
       "\n\nThe selected menu background was not installed."
       "\n\nVeltrask needs the right to list the files of the game's folder (to read the "
       "folder), not only to write in it:\n" + dir},
      {"the folder not flushed after the install",
       {{F{"b_CAR_LOT.BIN", "PlatformCrib.BIN", {FsError::kNotDurable, "Input/output error"}}},
        1, 1, false},
       "Not everything could be done.\n"
       "\nPlatformCrib.BIN was written, but it could not be flushed to disk (Input/output "
       "error): the change may not survive a power cut."
       "\n\nThe selected menu background was installed."},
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
    // Passes no reason for the refusal, so the texts above are those ClosingMessage gives by
    // default: the Windows advice where nothing was changed, and otherwise the plain sentence
    // about the right to write.
    EXPECT_EQ(messages::ClosingMessage(c.report, dir, c.on_disk, c.as_administrator), c.message);
  }
}

// A folder that refuses every write, as each system tells why: the message
// says that nothing was changed, then the folder (on the disk too), then why
// and what to do there; paths in a command the player types are quoted where
// a shell would split them. Where something else went wrong too, the
// Linux build's why and remedy follow the sentence on the right to write.
TEST(ApplyCommand, RefusalsSayWhyAndWhatToDo) {
  using F = SwapReport::Failure;
  using R = files::WriteRefusal;
  // Both carry the same error and differ in the system's words. Those words appear in the message
  // where the cause is not known, as in "Linux refused the write (Permission denied)"; where the
  // cause is known, the explanation takes their place.
  const FsResult ro = {FsError::kAccessDenied, "Read-only file system"};
  const FsResult perm = {FsError::kAccessDenied, "Permission denied"};
  // No backup exists yet and each attempt to make one is refused, so the flag for the original
  // without a backup is true.
  const SwapReport first_run = {
      {F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", ro}, F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", ro}},
      1, 0, true};
  // The backups are there already, so the one thing refused is the install. With nothing written
  // in either run, both reports must lead to the same opening sentence.
  const SwapReport later_run = {{F{"b_CAR_LOT.BIN", "PlatformCrib.BIN", perm}}, 1, 0, false};
  const std::string lead = "No file was changed: Veltrask may not write in the game's folder:\n";
  struct Case {
    const char* name;
    SwapReport report;
    std::string dir;
    // Gives, in this order, the system, the cause, the mount point, the folder's owner by name and
    // id, the player by name and id, and the folder's path on the disk. Rows write "" or -1 for
    // what is not known. An owner without a name is told by id: 4242 becomes "the user with id
    // 4242", and the chown command takes the number 1000 in place of a name.
    R refusal;
    std::string message;
    bool as_administrator = false;
  };
  // Has a space on purpose: the mount point taken from it must be quoted in the remount command,
  // while the sentence that merely names it leaves it bare. The /srv and /home paths have none and
  // go unquoted.
  const std::string linux_dir = "/media/deck/SD Card/NFS/FRONTEND/PLATFORMS/";
  const std::string wine_dir = "D:\\NFS\\FRONTEND\\PLATFORMS\\";
  // The same folder as Linux sees it, without a final separator. It differs from the drive letter
  // path, so the message adds an "On the disk" line; in the Linux rows the two paths differ by no
  // more than the separator, and no such line is expected.
  const std::string wine_disk = "/media/deck/SD Card/NFS/FRONTEND/PLATFORMS";
  // Under Wine the cause is given as not known, so the text lists three possible ones and the
  // commands that tell them apart. Just the reason changes between the two rows that use it.
  const auto wine_why = [&](const std::string& reason) {
    // One quoted path for both commands, since a shell would otherwise split it at the space in
    // "SD Card".
    const std::string quoted = "'" + wine_disk + "'";
    return "\n\nLinux refused Wine the write (" + reason +
           "): the folder lies on a read-only mount, it belongs to another user, or its "
           "permissions do not let you write there; findmnt -T " + quoted + " and ls -ld " +
           quoted + " in a terminal tell which.\n\nMount it read-write, or ask its owner to let "
           "you write there (or make it yours with sudo chown), then try again.";
  };
  // The rows differ in how much is known, and the advice shrinks with it: without a mount point
  // the remount command is left out, and without a cause there is no advice. The last row had an
  // install done and a full disk besides, so the whole story comes first and the explanation
  // follows the sentence on the right to write. Its refusal has an empty path, so the chown
  // command falls back on the folder's own path, final separator included.
  const Case cases[] = {
      {"Linux: a read-only mount, and where it begins",
       first_run, linux_dir,
       R{R::System::kLinux, R::Why::kReadOnlyMount, "/media/deck/SD Card", "", -1, "deck",
         1000, linux_dir},
       lead + linux_dir +
           "\n\nThe folder lies on a mount that is read-only, at /media/deck/SD Card."
           "\n\nMount it read-write (for most mounts: sudo mount -o remount,rw "
           "'/media/deck/SD Card'), or copy the game to a folder that may be written, then try "
           "again."},
      {"Linux: a read-only mount the mount table did not name",
       first_run, "/mnt/NFS/FRONTEND/PLATFORMS/",
       R{R::System::kLinux, R::Why::kReadOnlyMount, "", "", -1, "deck", 1000, ""},
       lead + "/mnt/NFS/FRONTEND/PLATFORMS/\n\nThe folder lies on a mount that is read-only."
           "\n\nMount it read-write, or copy the game to a folder that may be written, then try "
           "again."},
      {"Linux: a folder of another user",
       later_run, "/srv/games/NFS/FRONTEND/PLATFORMS/",
       R{R::System::kLinux, R::Why::kOtherOwner, "", "steam", 1001, "deck", 1000,
         "/srv/games/NFS/FRONTEND/PLATFORMS"},
       lead + "/srv/games/NFS/FRONTEND/PLATFORMS/"
           "\n\nThe folder belongs to steam, and its permissions do not let deck write there."
           "\n\nAsk steam to let deck write there, or make the folder deck's (sudo chown deck "
           "/srv/games/NFS/FRONTEND/PLATFORMS), then try again."},
      {"Linux: users the password database does not name, by their ids",
       later_run, "/srv/games/NFS/FRONTEND/PLATFORMS/",
       R{R::System::kLinux, R::Why::kOtherOwner, "", "", 4242, "", 1000,
         "/srv/games/NFS/FRONTEND/PLATFORMS"},
       lead + "/srv/games/NFS/FRONTEND/PLATFORMS/"
           "\n\nThe folder belongs to the user with id 4242, and its permissions do not let the "
           "user with id 1000 write there.\n\nAsk the user with id 4242 to let the user with id "
           "1000 write there, or make the folder the user with id 1000's (sudo chown 1000 "
           "/srv/games/NFS/FRONTEND/PLATFORMS), then try again."},
      {"Linux: the player's own folder without the write bit",
       later_run, "/home/deck/NFS/FRONTEND/PLATFORMS/",
       R{R::System::kLinux, R::Why::kNoWriteMode, "", "", -1, "deck", 1000,
         "/home/deck/NFS/FRONTEND/PLATFORMS"},
       lead + "/home/deck/NFS/FRONTEND/PLATFORMS/"
           "\n\nThe folder is deck's, but its permissions do not let it be written."
           "\n\nGive it the permission (chmod u+w /home/deck/NFS/FRONTEND/PLATFORMS), then try "
           "again."},
      {"Linux: no more known than the system's reason",
       later_run, "/home/deck/NFS/FRONTEND/PLATFORMS/",
       R{R::System::kLinux, R::Why::kNotKnown, "", "", -1, "deck", 1000, ""},
       lead + "/home/deck/NFS/FRONTEND/PLATFORMS/\n\nLinux refused the write (Permission "
              "denied)."},
      {"under Wine: the folder on the disk, and how to see why there",
       first_run, wine_dir, R{R::System::kWine, R::Why::kNotKnown, "", "", -1, "", -1, wine_disk},
       lead + wine_dir + "\nOn the disk: " + wine_disk + wine_why("Read-only file system")},
      {"under Wine, restarted as administrator: refused too, and the same why",
       later_run, wine_dir, R{R::System::kWine, R::Why::kNotKnown, "", "", -1, "", -1, wine_disk},
       "No file was changed. Administrator rights were refused too: even as administrator, "
       "Veltrask may not write in the game's folder:\n" + wine_dir + "\nOn the disk: " +
           wine_disk + wine_why("Permission denied"),
       true},
      {"Linux: refused, and a disk full besides: the whole story, then why and what to do",
       {{F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", perm},
         F{"NextGenSky.BIN", "b_NextGenSky.BIN", {FsError::kNoSpace, "No space left on device"}}},
        1, 1, false},
       "/srv/NFS/FRONTEND/PLATFORMS/",
       R{R::System::kLinux, R::Why::kOtherOwner, "", "steam", 1001, "deck", 1000, ""},
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: Permission denied"
       "\nCould not back up NextGenSky.BIN as b_NextGenSky.BIN: No space left on device"
       "\n\nThe selected menu background was installed."
       "\n\nVeltrask needs the right to write in the game's folder:\n/srv/NFS/FRONTEND/PLATFORMS/"
       "\n\nThe folder belongs to steam, and its permissions do not let deck write there."
       "\n\nAsk steam to let deck write there, or make the folder deck's (sudo chown deck "
       "/srv/NFS/FRONTEND/PLATFORMS/), then try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path on the disk is passed empty, so the "On the disk" lines in the Wine rows must come
    // from the path inside the refusal.
    EXPECT_EQ(messages::ClosingMessage(c.report, c.dir, "", c.as_administrator, c.refusal),
              c.message);
  }
}

// What is said where the install kept, or would not replace, PlatformCrib.BIN,
// and the Linux build's own advice.
TEST(ApplyCommand, ClosingMessagesOfTheOriginalsGuard) {
  // The final separator matters in the first row, where the kept file's name is joined straight to
  // it.
  const std::string dir = "/home/p/Games/NFS/FRONTEND/PLATFORMS/";
  using F = SwapReport::Failure;
  // Fills the fields these rows have in common, with the flag for an original without a backup set
  // to false. Each report then sets one more field by name, so what the message adds can be traced
  // to that field.
  const auto report = [](std::vector<F> failures, int attempted, int done) {
    SwapReport r{std::move(failures), attempted, done, false};
    return r;
  };
  SwapReport kept = report({}, 1, 1);
  // The install was done and there is no failure, so the message still begins with "Operations
  // done."; the name of the kept file is told after it, with the full path for the player to find.
  kept.kept = "PlatformCrib.kept-2.BIN";
  // The target is a kept-1 name and not b_PlatformCrib.BIN, and the message must speak of keeping,
  // not of backing up. As the old content could not be put aside, PlatformCrib.BIN is not
  // replaced: 1 attempted, 0 done.
  SwapReport keep_failed =
      report({F{"PlatformCrib.BIN", "PlatformCrib.kept-1.BIN",
                {FsError::kNoSpace, "No space left on device"}}},
             1, 0);
  // No failure, nothing attempted and the flag false, yet the message must not say "Operations
  // done.": the unknown state of the backup is enough to report that the install did not take
  // place.
  SwapReport unknown = report({}, 0, 0);
  unknown.active_backup_unknown = FsResult{FsError::kOther, "Input/output error"};
  // The same error twice, once as the failed backup and once as the reason the backup's state is
  // unknown. The message gives "Input/output error" in the first sentence and leaves it out of the
  // second.
  SwapReport unknown_told =
      report({F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", {FsError::kOther, "Input/output error"}}},
             0, 0);
  unknown_told.active_backup_unknown = FsResult{FsError::kOther, "Input/output error"};
  // The backup was written but may be lost in a power cut. The original is therefore not replaced
  // yet, as its one other copy might not be on the disk.
  SwapReport not_durable = report(
      {F{"PlatformCrib.BIN", "b_PlatformCrib.BIN", {FsError::kNotDurable, "Input/output error"}}},
      0, 0);
  not_durable.active_backup_not_durable = true;
  // This report and the next are about a b_PlatformCrib.BIN that exists but cannot be the
  // original: one has no bytes, the other holds just the beginning of what PlatformCrib.BIN holds.
  // Neither may be installed over the active scene.
  SwapReport empty = report({}, 1, 0);
  empty.active_backup_not_whole = SwapReport::NotWhole::kEmpty;
  SwapReport cut_short = report({}, 1, 0);
  cut_short.active_backup_not_whole = SwapReport::NotWhole::kCutShort;
  FsResult immutable_folder{FsError::kImmutable, "The folder is marked immutable or append-only."};
  // Says that the mark is on the folder, not on the file being copied. The advice then names the
  // game's folder and its chattr command, and leaves out the sentence on the right to write, which
  // would not help against such a mark.
  immutable_folder.kind = files::FileKind::kFolder;
  // In the last row nothing was selected (0 attempted, 0 done), so the message does not say
  // whether a menu background was installed; the row before it attempted one and does.
  const struct {
    const char* name;
    SwapReport report;
    std::string message;
  } cases[] = {
      {"kept, and done", kept,
       "Operations done.\n\nPlatformCrib.BIN held a menu background that matches none of the "
       "backups (a game patch, or a scene put there by hand): before it was replaced, it was "
       "kept as\n" + dir + "PlatformCrib.kept-2.BIN"},
      {"could not be kept: not replaced", keep_failed,
       "Not everything could be done.\n"
       "\nCould not keep PlatformCrib.BIN (it matches none of the backups) as "
       "PlatformCrib.kept-1.BIN, so it was not replaced: No space left on device"
       "\n\nThe selected menu background was not installed."},
      {"the original's backup could not be looked at", unknown,
       "Not everything could be done.\n"
       "\nPlatformCrib.BIN was left as it is: whether its backup (b_PlatformCrib.BIN) is there "
       "could not be told (Input/output error)."
       "\n\nThe selected menu background was not installed."},
      {"the same, its backup's failure told once", unknown_told,
       "Not everything could be done.\n"
       "\nCould not back up PlatformCrib.BIN as b_PlatformCrib.BIN: Input/output error"
       "\nPlatformCrib.BIN was left as it is: whether its backup (b_PlatformCrib.BIN) is there "
       "could not be told."
       "\n\nThe selected menu background was not installed."},
      {"the original's backup may not be on the disk", not_durable,
       "Not everything could be done.\n"
       "\nb_PlatformCrib.BIN was written, but it could not be flushed to disk (Input/output "
       "error): the change may not survive a power cut."
       "\nPlatformCrib.BIN was left as it is: its backup (b_PlatformCrib.BIN) may not be on the "
       "disk yet."
       "\n\nThe selected menu background was not installed."},
      {"an empty backup of the original", empty,
       "Not everything could be done.\n"
       "\nb_PlatformCrib.BIN is empty: it cannot be the original menu background, so it was "
       "not installed, and PlatformCrib.BIN was left as it is."
       "\n\nThe selected menu background was not installed."},
      {"a backup of the original cut short", cut_short,
       "Not everything could be done.\n"
       "\nb_PlatformCrib.BIN is not a whole copy of the original menu background: "
       "PlatformCrib.BIN begins with all of its bytes and holds more. It was not installed, and "
       "PlatformCrib.BIN was left as it is."
       "\n\nThe selected menu background was not installed."},
      {"a file without a write permission",
       report({F{"b_CAR_LOT.BIN", "PlatformCrib.BIN",
                 {FsError::kNoWriteMode, files::kNoWriteModeReason}}},
              1, 0),
       "Not everything could be done.\n"
       "\nCould not copy b_CAR_LOT.BIN over PlatformCrib.BIN: The file has no write permission."
       "\n\nThe selected menu background was not installed."
       "\n\nGive PlatformCrib.BIN the permission to be written (chmod u+w PlatformCrib.BIN in "
       "the game's folder), then try again."},
      {"a folder marked immutable: not a missing right",
       report({F{"CAR_LOT.BIN", "b_CAR_LOT.BIN", immutable_folder}}, 0, 0),
       "Not everything could be done.\n"
       "\nCould not back up CAR_LOT.BIN as b_CAR_LOT.BIN: The folder is marked immutable or "
       "append-only."
       "\n\nThe game's folder is marked immutable or append-only (lsattr shows i or a), which "
       "not even root may change: remove the mark (sudo chattr -i -a " + dir + "), then try "
       "again."},
  };
  // auto is needed because the struct of the rows has no name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Passes neither a path on the disk nor a refusal, so the advice in these rows comes from the
    // errors in the report alone.
    EXPECT_EQ(messages::ClosingMessage(c.report, dir), c.message);
  }
}

}  // namespace
}  // namespace veltrask::apply
