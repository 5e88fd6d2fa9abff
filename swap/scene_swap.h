// The two phases of the swap over the scene catalogue (game/game.h): back each
// scene file up once, then copy the selected scene's backup over the active
// scene file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/game.h"
#include "swap/filesystem.h"

namespace veltrask::swap {

// Which option buttons are selected, entry 1 first.
using Selection = std::array<bool, game::kSceneCount>;

// What one run of the swap did, for the closing message.
struct SwapReport {
  struct Failure {
    std::string source;       // file names inside the platforms folder
    std::string destination;
    FsResult result;
  };
  // Every copy that failed or whose test could not be made, in order; absent
  // scene files aside.
  std::vector<Failure> failures;
  int installs_attempted = 0;
  int installs_done = 0;
  bool install_refused = false;  // a scene was selected but the active scene file had no backup
  // The scene files that were not there to be backed up (their backups absent
  // too), in catalogue order. A game may lack some: this is no failure.
  std::vector<std::string> absent_scenes = {};
  // The selected entries that could not be installed because their scene file
  // and its backup are both absent (their scene file names).
  std::vector<std::string> not_installable = {};

  bool all_copies_ok() const { return failures.empty(); }
  bool IsAbsent(const std::string& scene_file) const;
  // True when a copy was refused the right to write (FsResult::refused).
  bool MetWriteRefusal() const;
};

// Backup phase. `platforms_dir` ends in a backslash. For each entry in catalogue
// order: when its backup file is absent, copy the scene file to it
// (CopyFileIfAbsent). An existing backup is never written: neither one that
// appears after the test, nor one whose test could not be made (that test is
// recorded as the entry's failure). A backup copy that fails for want of its
// scene file (kNotFound) records the scene as absent, not as a failure. Each
// entry is tried on its own: a failure is recorded in `report` and the next
// entry runs.
void RunBackupPhase(const std::string& platforms_dir, FileSystem& fs, SwapReport& report);

// Install phase, after the backup phase. For each selected entry in catalogue
// order, copy its backup file over the active scene file, but only while the
// active scene file's own backup is present: the original is never
// overwritten without it. A copy that fails for want of its source when the
// backup phase found the entry's scene file absent records the entry as not
// installable, not as a failure.
void RunInstallPhase(const std::string& platforms_dir, const Selection& selection,
                     FileSystem& fs, SwapReport& report);

}  // namespace veltrask::swap
