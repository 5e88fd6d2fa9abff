#include "swap/scene_swap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/text.h"

namespace veltrask::swap {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;

namespace {

bool Record(files::FsResult result, const std::string& from, const std::string& to,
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

bool SwapReport::done() const {
  // Absent scene files that nobody asked for are how many games are shipped.
  return all_copies_ok() && !install_refused && not_installable.empty() && strays.empty() &&
         without_backup.empty() && !active_backup_unknown && !active_backup_not_durable &&
         active_backup_not_whole == NotWhole::kNo;
}

bool SwapReport::MetWriteRefusal() const {
  return std::any_of(failures.begin(), failures.end(),
                     [](const Failure& f) { return f.result.refused(); });
}

bool SwapReport::OnlyRefused() const {
  return !failures.empty() && !ChangedAnything() &&
         std::all_of(failures.begin(), failures.end(),
                     [](const Failure& f) { return f.result.refused(); }) &&
         strays.empty() && not_installable.empty() && !active_backup_unknown &&
         !active_backup_not_durable && active_backup_not_whole == NotWhole::kNo;
}

namespace {

// True when `test` found something at a backup's name that is no backup (see
// files::FileTest::regular); it is then recorded once.
bool RecordStray(const std::string& name, const files::FileTest& test, SwapReport& report) {
  const bool stray = test.presence == files::Presence::kNotAFile || (test.present() && !test.regular());
  if (stray && !report.IsStray(name)) report.strays.push_back({name, test});
  return stray;
}

bool BackupFailed(const std::string& backup_file, const SwapReport& report) {
  return std::any_of(report.failures.begin(), report.failures.end(),
                     [&](const SwapReport::Failure& f) { return f.destination == backup_file; });
}

}  // namespace

void RunBackupPhase(const std::string& platforms_dir, files::FileSystem& fs, SwapReport& report) {
  for (const SceneEntry& entry : kScenes) {
    const files::FileTest backup = fs.FileExists(platforms_dir + entry.backup_file);
    if (backup.regular() || RecordStray(entry.backup_file, backup, report)) continue;
    // A test that could not be made guards the copy as a present backup does.
    files::FsResult result = backup.absent()
                          ? fs.CopyFileIfAbsent(platforms_dir + entry.scene_file,
                                                platforms_dir + entry.backup_file)
                          : backup.failure;
    if (backup.absent() && result.error == files::FsError::kNotFound) {
      report.absent_scenes.push_back(entry.scene_file);
      continue;
    }
    if (backup.absent() && result.placed()) ++report.backups_made;
    if (backup.absent() && result.ok() &&
        std::string(entry.backup_file) == kActiveSceneBackup) {
      report.active_backup_made = true;
    }
    Record(std::move(result), entry.scene_file, entry.backup_file, report);
  }
}

std::string KeptCopyName(int n) { return "PlatformCrib.kept-" + std::to_string(n) + ".BIN"; }

int KeptCopyNumber(const std::string& name) {
  const std::string head = "platformcrib.kept-", tail = ".bin";
  if (!IsValidUtf8(name)) return 0;
  const std::string folded = FoldCase(name);
  if (folded.size() <= head.size() + tail.size() || folded.compare(0, head.size(), head) != 0 ||
      folded.compare(folded.size() - tail.size(), tail.size(), tail) != 0) {
    return 0;
  }
  const std::string digits = folded.substr(head.size(), folded.size() - head.size() - tail.size());
  // At most 9 digits, no leading zero: KeptCopyName(n) for an int n.
  if (digits.size() > 9 || digits[0] == '0') return 0;
  int n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::vector<std::string> KeptCopies(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (KeptCopyNumber(name) > 0) kept.push_back(name);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    return KeptCopyNumber(a) < KeptCopyNumber(b);
  });
  return kept;
}

namespace {

// Whether the active scene file holds the bytes of one of `candidates` (names
// in the platforms folder), sizes compared first. A candidate that is not
// there or cannot be read matches nothing.
bool MatchesOne(const std::string& dir, const std::vector<std::string>& candidates,
                std::uint64_t active_size, files::FileSystem& fs) {
  const std::string active = dir + kActiveSceneFile;
  for (const std::string& name : candidates) {
    std::uint64_t size = 0;
    bool same = false;
    if (fs.FileSize(dir + name, &size).ok() && size == active_size &&
        fs.SameBytes(active, dir + name, &same).ok() && same) {
      return true;
    }
  }
  return false;
}

// Makes sure the bytes of the active scene file outlive its replacement by
// `selected_backup` (see RunInstallPhase): true when they match a backup or a
// kept copy, when there is no such file, or once they are kept (report.kept);
// false, with the failure recorded, when they could not be kept.
bool KeepUnmatched(const std::string& dir, const std::string& selected_backup, files::FileSystem& fs,
                   SwapReport& report) {
  std::uint64_t active_size = 0;
  const files::FsResult sized = fs.FileSize(dir + kActiveSceneFile, &active_size);
  // Nothing there (nor a regular file: a FIFO holds no bytes), nothing to keep.
  if (sized.error == files::FsError::kNotFound) return true;
  // The scene files of the other entries, which Veltrask never writes, keep
  // their bytes as well as a backup does.
  std::vector<std::string> candidates = {selected_backup, kActiveSceneBackup};
  for (const SceneEntry& entry : kScenes) candidates.push_back(entry.backup_file);
  for (const SceneEntry& entry : kScenes) {
    if (std::string(entry.scene_file) != kActiveSceneFile) candidates.push_back(entry.scene_file);
  }
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](const std::string& name) { return report.IsStray(name); }),
                   candidates.end());
  // Each name once, in this order.
  for (size_t i = 0; i < candidates.size(); ++i) {
    candidates.erase(std::remove(candidates.begin() + static_cast<long>(i) + 1, candidates.end(),
                                 candidates[i]),
                     candidates.end());
  }
  if (sized.ok() && MatchesOne(dir, candidates, active_size, fs)) return true;
  // The folder's listing is read only now: the kept copies are candidates,
  // and the next kept copy's number is past theirs. A listing that fails
  // leaves both to the keep, which never replaces a name.
  std::vector<std::string> names;
  const std::vector<std::string> kept =
      fs.ListFolder(dir, &names).ok() ? KeptCopies(names) : std::vector<std::string>{};
  if (sized.ok() && MatchesOne(dir, kept, active_size, fs)) return true;
  int n = kept.empty() ? 1 : KeptCopyNumber(kept.back()) + 1;
  files::FsResult result;
  for (int tries = 0; tries < files::kMaxTempAttempts; ++tries, ++n) {
    result = fs.KeepFile(dir + kActiveSceneFile, dir + KeptCopyName(n));
    if (result.error != files::FsError::kExists) break;
  }
  if (result.ok()) {
    report.kept = KeptCopyName(n);
    return true;
  }
  Record(std::move(result), kActiveSceneFile, KeptCopyName(n), report);
  return false;
}

// The first copy of `selected_backup` over the active scene file, in a run
// where its bytes are not yet known to outlive it: the copy is made (on this
// thread) while KeepUnmatched compares and keeps them (on a thread of its
// own, which alone touches `report` meanwhile), and placed only once they are
// kept. Where no thread can be had, KeepUnmatched first, then the copy; so
// always in a build without exceptions (the Windows exe), which could not
// tell a thread that was refused, and whose file system makes its copies
// only when they are placed. False when they could not be kept: nothing was
// placed, and *result is untouched. Else true, with the copy's result in
// *result.
bool CopyOnceKept(const std::string& dir, const std::string& selected_backup,
                  files::FileSystem& fs, SwapReport& report, files::FsResult* result) {
  const std::string source = dir + selected_backup;
  const std::string destination = dir + kActiveSceneFile;
  bool kept = false;
  std::optional<std::thread> keeper;
#if defined(__cpp_exceptions)
  try {
    keeper.emplace([&] { kept = KeepUnmatched(dir, selected_backup, fs, report); });
  } catch (const std::system_error&) {
    // No thread to be had: one after the other, below.
  }
#endif
  if (!keeper) {
    kept = KeepUnmatched(dir, selected_backup, fs, report);
    if (!kept) return false;
  }
  std::unique_ptr<files::PreparedCopy> prepared;
  files::FsResult made = fs.MakeCopy(source, destination, &prepared);
  if (keeper) keeper->join();
  if (!kept) return false;  // the copy made goes with `prepared`
  *result = made.ok() ? prepared->Place() : std::move(made);
  return true;
}

// Whether entry 1's backup can be the original (see SwapReport::NotWhole).
// A test that cannot be made proves nothing: the install goes on, and its copy
// meets what the test met.
SwapReport::NotWhole WhetherWhole(const std::string& dir, files::FileSystem& fs) {
  std::uint64_t size = 0;
  if (!fs.FileSize(dir + kActiveSceneBackup, &size).ok()) return SwapReport::NotWhole::kNo;
  if (size == 0) return SwapReport::NotWhole::kEmpty;
  bool begins = false;
  if (fs.BeginsWith(dir + kActiveSceneFile, dir + kActiveSceneBackup, &begins).ok() && begins) {
    return SwapReport::NotWhole::kCutShort;
  }
  return SwapReport::NotWhole::kNo;
}

}  // namespace

void RunInstallPhase(const std::string& platforms_dir, const Selection& selection,
                     files::FileSystem& fs, SwapReport& report) {
  // Whether the active scene file's bytes are known to outlive its
  // replacement: in a first run they are its new backup's; after this run's
  // first install, the selected backup's.
  bool active_safe = report.active_backup_made;
  for (size_t i = 0; i < kScenes.size(); ++i) {
    if (!selection[i]) continue;
    const files::FileTest active_backup = fs.FileExists(platforms_dir + kActiveSceneBackup);
    if (active_backup.presence == files::Presence::kUnknown) {
      report.active_backup_unknown = active_backup.failure;
      continue;
    }
    if (!active_backup.regular()) {
      RecordStray(kActiveSceneBackup, active_backup, report);
      report.install_refused = true;
      continue;
    }
    if (std::any_of(report.failures.begin(), report.failures.end(),
                    [](const SwapReport::Failure& f) {
                      return f.destination == kActiveSceneBackup &&
                             f.result.error == files::FsError::kNotDurable;
                    })) {
      // Made by this run, and not flushed to the disk: a power cut could
      // take it, and the original with it.
      report.active_backup_not_durable = true;
      continue;
    }
    ++report.installs_attempted;
    const std::string backup_file = kScenes[i].backup_file;
    if (report.IsStray(backup_file)) {
      report.without_backup.push_back(backup_file);
      continue;
    }
    if (backup_file == kActiveSceneBackup && !active_safe) {
      report.active_backup_not_whole = WhetherWhole(platforms_dir, fs);
      if (report.active_backup_not_whole != SwapReport::NotWhole::kNo) continue;
    }
    files::FsResult result;
    if (active_safe) {
      result = fs.CopyFile(platforms_dir + backup_file, platforms_dir + kActiveSceneFile);
    } else {
      const bool kept = CopyOnceKept(platforms_dir, backup_file, fs, report, &result);
      if (!kept) continue;
    }
    if (result.placed()) {
      ++report.installs_done;
      active_safe = true;
    }
    if (result.error == files::FsError::kNotFound && report.IsAbsent(kScenes[i].scene_file)) {
      report.not_installable.push_back(kScenes[i].scene_file);
    } else if (result.error == files::FsError::kNotFound && BackupFailed(backup_file, report)) {
      report.without_backup.push_back(backup_file);
    } else {
      Record(std::move(result), backup_file, kActiveSceneFile, report);
    }
  }
}

}  // namespace veltrask::swap
