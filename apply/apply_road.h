// The apply road: the one way from a selected menu background to the files in
// the game's folder, for the window's Apply and the command line's --apply
// alike. The caller passes down once what it knows (ApplyRequest) and how it
// may ask (Dialogs, or none), and gets back what was found and done
// (ApplyOutcome); what it shows of that is its own business. On the way the
// road finds the game's folder (FindGame), takes the folder's lock, offers the
// restart as administrator where the folder refuses the write, swaps the scene
// files and composes the closing message.
#pragma once

#include <chrono>
#include <string>

#include "apply/dialogs.h"
#include "apply/elevation.h"
#include "apply/find_game.h"
#include "files/filesystem.h"
#include "locate/game_locator.h"
#include "swap/scene_swap.h"

namespace veltrask::apply {

// The swap in `platforms_dir` (a folder that exists, ending in a separator),
// for a caller that holds its lock (FileSystem::LockFolder): the temporary
// copies that an earlier run cut short are removed
// (FileSystem::RemoveLeftoverCopies, for SwapDestinations()), then the backup
// and the install phase run with `selection`.
swap::SwapReport RunSwap(const std::string& platforms_dir, const swap::Selection& selection,
                         files::FileSystem& fs);

// What the closing message adds when the VirtualStore holds copies of any of
// the six scene files or their backups for `platforms_dir`
// (FileSystem::VirtualStoreFolder, messages::VirtualStoreNote); empty when
// there are none. Only looks: the copies are never changed.
std::string VirtualStoreNote(files::FileSystem& fs, const std::string& platforms_dir);

struct ApplyRequest {
  // The entries to install, read once by the caller; the first selected one
  // is what a restart applies.
  swap::Selection selection{};
  // The game's folder as the caller gives it (FindGame's `game_dir`); empty:
  // the game locator looks for it.
  std::string game_dir;
  // This run is the restart as administrator (the command line's --elevated):
  // the closing message says so of a refused write.
  bool as_administrator = false;
  // How long to wait for the folder's lock (tests shorten it).
  std::chrono::milliseconds lock_patience = files::kLockPatience;
};

struct ApplyOutcome {
  enum class End {
    kNotFound,   // no folder: nothing was written
    kLocked,     // the folder's lock was not had: nothing was written
    kRestarted,  // the restart as administrator started; it finishes the job
    kSwapped,    // the swap ran
  };
  End end = End::kNotFound;
  bool done = false;  // kSwapped, and the report is done (SwapReport::done)
  // The game's platforms folder, once found (every end but kNotFound).
  std::string platforms_dir;
  // What the caller tells the user at the end; empty: nothing (kRestarted,
  // or a player who said No or cancelled in the dialogs).
  std::string message;
};

// Runs the road. FindGame finds the folder with `dialogs` (null: the caller
// cannot ask; nothing is written when it is not found, and the outcome's
// message is FindGame's; it opens nothing in a game's folder); the run takes
// the folder's lock (files::LockWaiting, for up to request.lock_patience) and
// keeps it to the end of the swap and its message. A lock not had ends the
// road (kLocked) with nothing written and messages::FolderBusyMessage, or
// LockFailedMessage when the lock could not be asked for. RunSwap runs
// there, in the file system of the folder's place; the message is the
// ClosingMessage (with the folder's path on the disk where it lies on a Wine
// prefix's drive), what is said of the restart, the VirtualStoreNote and,
// when the folder chosen could not be remembered, RememberFailedNote.
//
// A refused write (FsResult::refused) is offered a restart as administrator,
// once, when a scene is selected, `elevation` may ask and there are
// `dialogs` to ask in: first by FileSystem::ProbeWrite of the active scene
// file before anything is written, else when the swap met a refusal part
// way. The Yes/No question (RestartQuestion) answered Yes restarts with
// RestartArguments for the first selected entry and the game's folder, and
// the road ends (kRestarted, no message); the restarted run finishes the job
// as any later run would. Answered otherwise, the road goes on as without the
// offer; a restart that cannot start adds RestartFailedNote. Where there are
// no dialogs and the swap met a refusal that `elevation` would have offered a
// restart for, the message adds RestartNotAskedNote. The restarted run waits
// for the lock as any run does: this one lets it go as the road ends, once
// the restart has started.
ApplyOutcome RunApplyRoad(const ApplyRequest& request, locate::LocatorSources& sources,
                          Dialogs* dialogs, Elevation& elevation);

}  // namespace veltrask::apply
