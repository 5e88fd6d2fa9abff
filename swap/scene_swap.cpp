/*
 * Runs the swap in two passes over the scene catalogue, with all disk access going through the
 * given FileSystem. The backup pass notes scenes missing from the disk in the SwapReport, and the
 * install pass reads that list to tell a missing scene from a failed copy. Both passes therefore
 * need the same report, backup first.
 */
#include "swap/scene_swap.h"

#include <algorithm>

namespace veltrask::swap {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;

namespace {

// Takes the result by value so that a failure's reason can be moved into the report; a success
// leaves no entry.
bool Record(FsResult result, const std::string& from, const std::string& to,
            SwapReport& report) {
  if (result.ok()) return true;
  report.failures.push_back({from, to, std::move(result)});
  return false;
}

}  // namespace

bool SwapReport::IsAbsent(const std::string& scene_file) const {
  return std::find(absent_scenes.begin(), absent_scenes.end(), scene_file) != absent_scenes.end();
}

bool SwapReport::MetWriteRefusal() const {
  return std::any_of(failures.begin(), failures.end(),
                     [](const Failure& f) { return f.result.refused(); });
}

void RunBackupPhase(const std::string& platforms_dir, FileSystem& fs, SwapReport& report) {
  for (const SceneEntry& entry : kScenes) {
    const FileTest backup = fs.FileExists(platforms_dir + entry.backup_file);
    if (backup.present()) continue;
    // A test that could not be made guards the copy as a present backup does.
    FsResult result = backup.absent()
                          ? fs.CopyFileIfAbsent(platforms_dir + entry.scene_file,
                                                platforms_dir + entry.backup_file)
                          : backup.failure;
    // Testing absent() too keeps a failed backup test of kind kNotFound from passing for a missing
    // scene.
    if (backup.absent() && result.error == FsError::kNotFound) {
      report.absent_scenes.push_back(entry.scene_file);
      continue;
    }
    Record(std::move(result), entry.scene_file, entry.backup_file, report);
  }
}

void RunInstallPhase(const std::string& platforms_dir, const Selection& selection,
                     FileSystem& fs, SwapReport& report) {
  // Every install writes the same file, so with entries 0 and 2 selected and both copied, entry
  // 2's scene remains.
  for (size_t i = 0; i < kScenes.size(); ++i) {
    if (!selection[i]) continue;
    // An unknown test result refuses the install as well, since only present() lets it through.
    if (!fs.FileExists(platforms_dir + kActiveSceneBackup).present()) {
      report.install_refused = true;
      continue;
    }
    ++report.installs_attempted;
    FsResult result =
        fs.CopyFile(platforms_dir + kScenes[i].backup_file, platforms_dir + kActiveSceneFile);
    // kNotFound alone is not enough: a backup missing although its scene file was there is
    // recorded as a failure.
    if (result.error == FsError::kNotFound && report.IsAbsent(kScenes[i].scene_file)) {
      report.not_installable.push_back(kScenes[i].scene_file);
    } else if (Record(std::move(result), kScenes[i].backup_file, kActiveSceneFile, report)) {
      ++report.installs_done;
    }
  }
}

}  // namespace veltrask::swap
