// The apply road: the one way from a selected menu background to the files in
// the game's folder, for the window's Apply and the command line's --apply
// alike. It finds the game's folder (the game locator, or a folder the caller
// names), offers the restart as administrator where the folder refuses the
// write, swaps the scene files and says how it went. The caller brings its
// own way to ask (RoadFront) and tells the user what the road says.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "apply/elevation.h"
#include "locate/dialogs.h"
#include "locate/game_locator.h"
#include "swap/filesystem.h"
#include "swap/scene_swap.h"

namespace veltrask::apply {

// The caller of the road: its questions (locate::Dialogs) and what it learns
// on the way.
class RoadFront : public locate::Dialogs {
 public:
  // True for a caller that asks (the window, in modal boxes). False for one
  // that asks nothing (the command line): its questions all answer kNotAsked,
  // the road offers it no restart (so probes no folder for one), and the
  // road's messages say what the window would have asked and which option
  // answers it.
  virtual bool Asks() = 0;

  // The game's platforms folder, once it is found and before anything in it
  // is written (the window keeps it in the caption of its hidden label).
  virtual void PlatformsFolderFound(const std::string& platforms_dir) = 0;
};

// The front of a caller that asks nothing (the command line): every question
// answers kNotAsked, and each message that would have been shown is kept in
// `shown`, followed by an empty line.
class SilentFront : public RoadFront {
 public:
  bool Asks() override { return false; }
  void PlatformsFolderFound(const std::string&) override {}
  void ShowMessage(const std::string& text) override { shown += text + "\n\n"; }
  locate::Reply AskYesNo(const std::string&) override { return locate::Reply::kNotAsked; }
  locate::Reply PickFolder(const std::string&, const std::vector<std::string>&,
                           std::string*) override {
    return locate::Reply::kNotAsked;
  }
  locate::Reply ChooseLine(const std::string&, const std::vector<std::string>&, int*) override {
    return locate::Reply::kNotAsked;
  }

  std::string shown;
};

// Where the game is, and how it was found.
struct FoundGame {
  bool found = false;
  // found: where the locator found it, or the folder the caller gave
  // (`given`: then only found, game_folder, prefix and fs are set). The game's
  // folder is location.game_folder, its file system location.fs.
  locate::GameLocation location;
  bool given = false;
  std::string platforms_dir;  // found: PlatformsDirOf(location.game_folder)
  // not found: what the caller tells the user (nothing was written); empty
  // when the player was told everything in the dialogs (said No, cancelled).
  std::string message;
};

// Finds the game's folder. `game_dir` (the command line's --game-dir), when not
// empty: the game's folder or its FRONTEND\PLATFORMS, as the folder picker
// takes them (locate::UsableGameFolder), a folder of the disk on Linux when it
// begins with '/', else on the drives of the default prefix (Linux) or of the
// machine (Windows); no other place is looked in. Otherwise the game locator
// with `front`'s answers; for a front that does not ask, the message of a game
// not found says what the window would have asked (NotAskedNotFoundMessage).
FoundGame FindGame(const std::string& game_dir, locate::LocatorSources& sources,
                   RoadFront& front);

// The swap in `platforms_dir` (a folder that exists, ending in a separator),
// for a caller that holds its lock (FileSystem::LockFolder): the temporary copies that an earlier run cut short are removed
// (FileSystem::RemoveLeftoverCopies, for SwapDestinations()), then the backup
// and the install phase run with `selection`.
swap::SwapReport RunSwap(const std::string& platforms_dir, const swap::Selection& selection,
                         swap::FileSystem& fs);

// How long a run waits for another run's hold on the game's folder to end
// before it gives up.
constexpr std::chrono::milliseconds kLockPatience{3000};

// Takes the lock on `folder` (FileSystem::LockFolder), asking again every
// 50 ms while another run holds it, for up to `patience`. The last answer: ok
// with *lock set, kInUse when the patience ran out, or why the lock could not
// be asked for.
swap::FsResult LockWaiting(swap::FileSystem& fs, const std::string& folder,
                           std::chrono::milliseconds patience,
                           std::unique_ptr<swap::FolderLock>* lock);

struct ApplyRequest {
  // The entries to install; the first selected one is what a restart applies.
  swap::Selection selection{};
  // The game's folder as the caller gives it (FindGame's `game_dir`); empty:
  // the game locator looks for it.
  std::string game_dir;
  // This run is the restart as administrator (the command line's --elevated):
  // the closing message says so of a refused write.
  bool as_administrator = false;
  // How long to wait for the folder's lock (tests shorten it).
  std::chrono::milliseconds lock_patience = kLockPatience;
};

struct ApplyOutcome {
  enum class End {
    kNotFound,   // no folder: nothing was written
    kLocked,     // the folder's lock was not had: nothing was written
    kRestarted,  // the restart as administrator started; it finishes the job
    kSwapped,    // the swap ran
  };
  End end = End::kNotFound;
  bool done = false;  // kSwapped, and SwapDone: everything attempted succeeded
  // What the caller tells the user at the end; empty: nothing (kRestarted,
  // or a player who said No or cancelled in the locator's dialogs).
  std::string message;
};

// Runs the road. FindGame finds the folder (nothing is written when it does
// not, and the outcome's message is FindGame's; it opens nothing in a game's
// folder); `front` learns the platforms folder; the run takes the folder's
// lock (LockWaiting, for up to request.lock_patience) and keeps it to the end
// of the swap and its message. A lock not had ends the road
// (kLocked) with nothing written and FolderBusyMessage, or LockFailedMessage
// when the lock could not be asked for. RunSwap runs there, in the file
// system of the folder's place; the message is the ClosingMessage (with the
// folder's path on the disk where it lies on a Wine prefix's drive), what is
// said of the restart, the
// VirtualStoreNote and, when the folder chosen could not be remembered,
// RememberFailedNote.
//
// A refused write (FsResult::refused) is offered a restart as administrator,
// once, when a scene is selected, `elevation` may ask and `front` asks: first
// by FileSystem::ProbeWrite of the active scene file before anything is
// written, else when the swap met a refusal part way. The Yes/No question
// (RestartQuestion) answered Yes restarts with RestartArguments for the first
// selected entry and the game's folder, and the road ends (kRestarted, no
// message); the restarted run finishes the job as any later run would.
// Answered otherwise, the road goes on as without the offer; a restart that
// cannot start adds RestartFailedNote. Where the front does not ask and the
// swap met a refusal that `elevation` would have offered a restart for, the
// message adds RestartNotAskedNote. The restarted run waits for the lock as
// any run does: this one lets it go as the road ends, once the restart has
// started.
ApplyOutcome RunApplyRoad(const ApplyRequest& request, locate::LocatorSources& sources,
                          RoadFront& front, Elevation& elevation);

}  // namespace veltrask::apply
