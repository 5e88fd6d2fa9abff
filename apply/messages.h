// The texts the player reads on the apply road, in one place: the closing
// message and its advice, what is said of a folder that another run holds, the question that offers the restart as
// administrator and what is said of that restart, what is said of a folder
// that could not be remembered, and what a caller that asks nothing (the
// command line) says in place of each question the window would have asked.
// The texts of the search for the game are the game locator's
// (locate/game_locator.h); the ones here add to them.
#pragma once

#include <string>

#include "locate/game_locator.h"
#include "swap/filesystem.h"
#include "swap/scene_swap.h"

namespace veltrask::apply {

constexpr const char* kDoneMessage = "Operations done.";

// True when the swap did all it was asked: every copy of a file that is there
// succeeded, and the selected scene, if any, was installed. Absent scene files
// of entries not selected are no failure. The closing message is then
// kDoneMessage.
bool SwapDone(const swap::SwapReport& report);

// What stands at a name that should hold a regular file, for the user: "a
// symbolic link to nothing (its target is missing)", "a folder", "a FIFO
// (named pipe)", ... `kind` is what stands at the name itself, `target` where
// a link leads (swap::FileTest, swap::FsResult). Empty for a regular file.
std::string WhatStands(swap::FileKind kind, swap::FileKind target);

// The closing message for a finished swap in `platforms_dir`: kDoneMessage
// when SwapDone; otherwise the failed copies with the system's reason (one
// sentence for the copies of one kind that failed for the same reason, naming
// their files; a source that is no regular file as what it is; a copy in
// place whose folder could not be flushed as one that may not survive a power
// cut), each stray at a backup's name as what it is, what became of the
// selected scene (a selected scene whose file and backup are absent is named
// as not in the game's folder, a missing active scene file as missing, one
// without a backup to install from as such, once), and what the user can do:
// get the right to write in the folder (a refused write; the folder also as
// `on_disk`, its path on the disk, when that is another text), to read a
// file, or to list the folder, clear a file's read-only mark, or close the
// program that holds a file open (a file in use).
// A done swap that kept the active scene file's bytes (report.kept) says so
// after kDoneMessage, naming the kept file; so does one not done. The
// active scene file left as it was because its backup could not be looked at,
// may not be on the disk yet, or because entry 1's backup is no whole copy of
// the original (SwapReport), is said as such. Advice for the Linux build: a
// file without a write permission (chmod), a file or folder marked immutable
// (chattr).
// `as_administrator`: this run is the restart as administrator, so a refused
// write is said to be refused to administrator rights too, with what can
// cause that.
std::string ClosingMessage(const swap::SwapReport& report, const std::string& platforms_dir,
                           const std::string& on_disk = "", bool as_administrator = false);

// What the closing message adds when the VirtualStore holds copies of any of
// the six scene files or their backups for `platforms_dir`
// (FileSystem::VirtualStoreFolder): the folder, the names found, and that the
// game may show those copies in place of the files in its own folder. Empty
// when there are none. Only looks: the copies are never changed.
std::string VirtualStoreNote(swap::FileSystem& fs, const std::string& platforms_dir);

// The message of a run that found another run working on `platforms_dir`
// (its lock held) and gave up waiting: nothing was changed.
std::string FolderBusyMessage(const std::string& platforms_dir);

// The message of a run that could not ask for the lock on `platforms_dir`, for
// the system's `reason`: nothing was changed.
std::string LockFailedMessage(const std::string& platforms_dir, const std::string& reason);

// The question that offers the restart for a refused write in `platforms_dir`.
std::string RestartQuestion(const std::string& platforms_dir);

// What the closing message adds when the restart could not start, for the
// system's `reason`.
std::string RestartFailedNote(const std::string& reason);

// What the closing message adds, for a caller that asks nothing, where the
// window would have offered the restart.
std::string RestartNotAskedNote();

// What the closing message adds when the folder chosen in this run could not
// be remembered, for the system's `reason`; empty for an empty reason.
std::string RememberFailedNote(const std::string& reason);

// The message of a game that the locator did not find, for a caller that asks
// nothing: the locator's message, then what the window would have asked
// (`location.unasked`) and which option answers it (--prefix with the prefixes
// to choose from, or --game-dir).
std::string NotAskedNotFoundMessage(const locate::GameLocation& location);

// The message of a folder named by the caller (--game-dir, as `given`) that is
// not the game's folder; `missing` says why, as locate::WhatIsMissing does;
// `on_disk`: where `given` is on the disk, when that is another text (a
// folder on a Wine prefix's drive).
std::string GivenFolderMessage(const std::string& given, const std::string& missing,
                               const std::string& on_disk = "");

}  // namespace veltrask::apply
