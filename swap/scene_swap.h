// The two phases of the swap over the scene catalogue (game/game.h): back each
// scene file up once, then copy the selected scene's backup over the active
// scene file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "files/filesystem.h"

namespace veltrask::swap {

// Which option buttons are selected, entry 1 first.
using Selection = std::array<bool, game::kSceneCount>;

// What one run of the swap did, for the closing message.
struct SwapReport {
  struct Failure {
    std::string source;       // file names inside the platforms folder
    std::string destination;
    files::FsResult result;
  };
  // Every copy that failed or whose test could not be made, in order; absent
  // scene files aside.
  std::vector<Failure> failures;
  // The selected entries the install phase went for while the active scene
  // file's backup was there (whether a copy was then tried or not).
  int installs_attempted = 0;
  int installs_done = 0;  // copies into place (also those told kNotDurable)
  bool install_refused = false;  // a scene was selected but the active scene file had no backup
  // The scene files that were not there to be backed up (their backups absent
  // too), in catalogue order. A game may lack some: this is no failure.
  std::vector<std::string> absent_scenes = {};
  // The selected entries that could not be installed because their scene file
  // and its backup are both absent (their scene file names).
  std::vector<std::string> not_installable = {};
  // Backups' names at which something stands that is not a backup Veltrask
  // made (a link, a folder, a FIFO, a device: files::FileTest::regular is false), in
  // catalogue order, with what stands there. No backup is made there, and
  // nothing is installed from there.
  struct Stray {
    std::string name;
    files::FileTest found;
  };
  std::vector<Stray> strays = {};
  // The backups of selected entries that were not installed because there is
  // no backup of theirs to install from: a stray there, or a backup copy that
  // failed (recorded in `failures`, so the install is not told a second time).
  std::vector<std::string> without_backup = {};
  // True when this run's backup phase made the active scene file's backup
  // (a first run): the active scene file then holds that backup's bytes.
  bool active_backup_made = false;
  // The active scene file's backup could not be relied on, so the install
  // left the active scene file as it was: its test could not be made (with
  // why), or this run made it and it may not be on the disk yet (its failure,
  // kNotDurable, is among `failures`).
  std::optional<files::FsResult> active_backup_unknown = std::nullopt;
  bool active_backup_not_durable = false;
  // The name under which the active scene file's bytes were kept before an
  // install replaced them, as they matched none of the backups (KeptCopyName);
  // empty when nothing was kept. A keep that failed is among `failures` (its
  // destination a kept name), and then nothing was installed.
  std::string kept = {};
  // Entry 1's backup, selected, is no whole copy of the original, and was not
  // installed: it is empty, or the active scene file begins with all of its
  // bytes and holds more (a copy cut short).
  enum class NotWhole { kNo, kEmpty, kCutShort };
  NotWhole active_backup_not_whole = NotWhole::kNo;
  // The backups this run's backup phase placed (also those told kNotDurable).
  int backups_made = 0;

  bool all_copies_ok() const { return failures.empty(); }
  // True when the swap did all it was asked: every copy of a file that is
  // there succeeded, and the selected scene, if any, was installed. Absent
  // scene files of entries not selected are no failure.
  bool done() const;
  bool IsAbsent(const std::string& scene_file) const;
  bool IsStray(const std::string& backup_file) const;
  // True when a copy was refused the right to write (files::FsResult::refused).
  bool MetWriteRefusal() const;
  // True when the run changed a file in the folder: a backup made, a scene
  // installed, the active scene file kept under another name.
  bool ChangedAnything() const { return backups_made > 0 || installs_done > 0 || !kept.empty(); }
  // True when nothing was changed and each failure was a refused write, so
  // that the refusal says all there is: no stray, no scene missing, no backup
  // that could not be looked at or relied on.
  bool OnlyRefused() const;
};

// Backup phase. `platforms_dir` ends in a backslash. For each entry in catalogue
// order: when nothing stands at its backup's name, copy the scene file to it
// (CopyFileIfAbsent). An existing backup is never written: neither one that
// appears after the test, nor one whose test could not be made (that test is
// recorded as the entry's failure), nor anything at that name that is not a
// regular file (recorded as a stray, and no copy is tried). A backup copy that
// fails for want of its scene file (kNotFound) records the scene as absent,
// not as a failure. Each entry is tried on its own: a failure is recorded in
// `report` and the next entry runs.
void RunBackupPhase(const std::string& platforms_dir, files::FileSystem& fs, SwapReport& report);

// Install phase, after the backup phase with the same `report`. For each
// selected entry in catalogue order, copy its backup file over the active
// scene file, but only while the active scene file's own backup is a regular
// file (files::FileTest::regular) that is on the disk: the original is never
// overwritten without a backup Veltrask made (a stray there is recorded as
// the backup phase records it), nor while that backup's test could not be
// made, nor when this run made it and could not flush it
// (active_backup_unknown, active_backup_not_durable). An entry whose backup is
// a stray is not copied from (without_backup). Entry 1's backup is not
// installed when it cannot be the original (active_backup_not_whole).
//
// Before the first copy over the active scene file in a run, unless this
// run's backup phase made its backup from it (a first run), the active scene
// file's bytes are compared with the backups' (sizes first, then bytes; the
// selected entry's backup first, then the active scene file's own, the other
// backups, the other entries' scene files, which no run writes, and the kept
// copies of earlier runs; the first match ends it).
// Bytes that match none are kept first (files::FileSystem::KeepFile) under the first
// KeptCopyName(n) past those in the folder that is free (`kept`); a keep that
// fails is recorded as a failure and the install is not made. An active scene
// file that is not there has nothing to keep.
//
// The comparison and the keep run on a thread of their own while that first
// copy is made (files::FileSystem::MakeCopy), which is placed only after them
// (PreparedCopy::Place) and dropped when they failed; where no thread can be
// made, they come first and the copy after.
//
// A copy that fails for want of its source is told as what caused it: the
// entry's scene file absent (not_installable) or its backup copy failed
// (without_backup), not as a failure of its own.
void RunInstallPhase(const std::string& platforms_dir, const Selection& selection,
                     files::FileSystem& fs, SwapReport& report);

// The n-th name (n = 1, 2, ...) under which the install keeps an active scene
// file that matches none of the backups: "PlatformCrib.kept-<n>.BIN". Neither
// a backup's name nor a temporary copy's (IsLeftoverCopy), so no run writes
// over it or removes it.
std::string KeptCopyName(int n);

// n when the file name `name` is KeptCopyName(n) for some n >= 1, compared
// without regard to case (as the names on disk may be); 0 otherwise.
int KeptCopyNumber(const std::string& name);

// The kept copies among `names` (a folder's listing), in the order of their
// numbers.
std::vector<std::string> KeptCopies(const std::vector<std::string>& names);

}  // namespace veltrask::swap
