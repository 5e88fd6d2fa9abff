#include "swap/scene_swap.h"

#include <algorithm>

namespace veltrask::swap {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;

namespace {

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

bool SwapReport::IsStray(const std::string& backup_file) const {
  return std::any_of(strays.begin(), strays.end(),
                     [&](const Stray& s) { return s.name == backup_file; });
}

bool SwapReport::MetWriteRefusal() const {
  return std::any_of(failures.begin(), failures.end(),
                     [](const Failure& f) { return f.result.refused(); });
}

namespace {

// True when `test` found something at a backup's name that is no backup (see
// FileTest::regular); it is then recorded once.
bool RecordStray(const std::string& name, const FileTest& test, SwapReport& report) {
  const bool stray = test.presence == Presence::kNotAFile || (test.present() && !test.regular());
  if (stray && !report.IsStray(name)) report.strays.push_back({name, test});
  return stray;
}

bool BackupFailed(const std::string& backup_file, const SwapReport& report) {
  return std::any_of(report.failures.begin(), report.failures.end(),
                     [&](const SwapReport::Failure& f) { return f.destination == backup_file; });
}

}  // namespace

void RunBackupPhase(const std::string& platforms_dir, FileSystem& fs, SwapReport& report) {
  for (const SceneEntry& entry : kScenes) {
    const FileTest backup = fs.FileExists(platforms_dir + entry.backup_file);
    if (backup.regular() || RecordStray(entry.backup_file, backup, report)) continue;
    // A test that could not be made guards the copy as a present backup does.
    FsResult result = backup.absent()
                          ? fs.CopyFileIfAbsent(platforms_dir + entry.scene_file,
                                                platforms_dir + entry.backup_file)
                          : backup.failure;
    if (backup.absent() && result.error == FsError::kNotFound) {
      report.absent_scenes.push_back(entry.scene_file);
      continue;
    }
    Record(std::move(result), entry.scene_file, entry.backup_file, report);
  }
}

void RunInstallPhase(const std::string& platforms_dir, const Selection& selection,
                     FileSystem& fs, SwapReport& report) {
  for (size_t i = 0; i < kScenes.size(); ++i) {
    if (!selection[i]) continue;
    const FileTest active_backup = fs.FileExists(platforms_dir + kActiveSceneBackup);
    if (!active_backup.regular()) {
      RecordStray(kActiveSceneBackup, active_backup, report);
      report.install_refused = true;
      continue;
    }
    ++report.installs_attempted;
    const std::string backup_file = kScenes[i].backup_file;
    if (report.IsStray(backup_file)) {
      report.without_backup.push_back(backup_file);
      continue;
    }
    FsResult result =
        fs.CopyFile(platforms_dir + backup_file, platforms_dir + kActiveSceneFile);
    if (result.placed()) ++report.installs_done;
    if (result.error == FsError::kNotFound && report.IsAbsent(kScenes[i].scene_file)) {
      report.not_installable.push_back(kScenes[i].scene_file);
    } else if (result.error == FsError::kNotFound && BackupFailed(backup_file, report)) {
      report.without_backup.push_back(backup_file);
    } else {
      Record(std::move(result), backup_file, kActiveSceneFile, report);
    }
  }
}

}  // namespace veltrask::swap
