// The closing message of a swap: what was done, what failed and why, and what
// the player can do about it; and what is said of the copies that Windows
// keeps in its VirtualStore.
#pragma once

#include <string>
#include <vector>

#include "files/filesystem.h"
#include "swap/scene_swap.h"

namespace veltrask::messages {

constexpr const char* kDoneMessage = "Operations done.";

// The closing message for a finished swap in `platforms_dir`: kDoneMessage
// when the report is done (SwapReport::done); otherwise the failed copies
// with the system's reason (one sentence for the copies of one kind that
// failed for the same reason, naming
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
// `refusal`: why the folder refused the write (FileSystem::WhyWriteRefused),
// for a report that met one; its disk folder, where known, stands for
// `on_disk`. A swap that changed nothing because every write was refused
// (SwapReport::OnlyRefused) is told as that: first that no file was changed,
// then the folder, why the system refused (the Linux build: a read-only mount
// and where it begins, the folder's owner, or its mode; under Wine, that Linux
// refused it and how to see why) and what to do on that system (remount
// read-write, ask the owner or change the owner, chmod; on Windows, the run as
// administrator or the folder's rights). Where other things went wrong too,
// the Linux build's and Wine's why and remedy follow the sentence on the right
// to write.
std::string ClosingMessage(const swap::SwapReport& report, const std::string& platforms_dir,
                           const std::string& on_disk = "", bool as_administrator = false,
                           const files::WriteRefusal& refusal = {});

// What the closing message adds when the VirtualStore folder `store` holds
// copies of the scene files or their backups (`names`, in catalogue order):
// the folder, the names, and that the game may show those copies in place of
// the files in its own folder. Empty when there are none.
std::string VirtualStoreNote(const std::string& store, const std::vector<std::string>& names);

}  // namespace veltrask::messages
