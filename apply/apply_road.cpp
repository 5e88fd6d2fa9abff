#include "apply/apply_road.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "game/game.h"
#include "messages/closing.h"
#include "messages/road.h"

namespace veltrask::apply {
namespace {

using game::kActiveSceneFile;
using files::FileSystem;
using swap::Selection;
using swap::SwapReport;

}  // namespace

SwapReport RunSwap(const std::string& platforms_dir, const Selection& selection, FileSystem& fs) {
  // A run killed part way through a copy left its temporary file; this run
  // finishes the job, so it clears them first.
  fs.RemoveLeftoverCopies(platforms_dir, game::SwapDestinations());
  SwapReport report;
  swap::RunBackupPhase(platforms_dir, fs, report);
  swap::RunInstallPhase(platforms_dir, selection, fs, report);
  return report;
}

std::string VirtualStoreNote(FileSystem& fs, const std::string& platforms_dir) {
  const std::optional<std::string> store = fs.VirtualStoreFolder(platforms_dir);
  if (!store) return {};
  std::vector<std::string> names;
  for (const game::SceneEntry& entry : game::kScenes) {
    for (const char* name : {entry.scene_file, entry.backup_file}) {
      if (fs.FileExists(*store + name).present()) names.push_back(name);
    }
  }
  return messages::VirtualStoreNote(*store, names);
}

ApplyOutcome RunApplyRoad(const ApplyRequest& request, locate::LocatorSources& sources,
                          Dialogs* dialogs, Elevation& elevation) {
  ApplyOutcome outcome;
  const FoundGame game = FindGame(request.game_dir, sources, dialogs);
  if (!game.found) {
    outcome.message = game.message;
    return outcome;
  }
  const std::string& platforms_dir = game.platforms_dir;
  outcome.platforms_dir = platforms_dir;
  FileSystem& fs = *game.fs;

  // Held to the end of the road: from before the write probe to the end of
  // the swap, no other run writes in the folder.
  std::unique_ptr<files::FolderLock> lock;
  const files::FsResult locked =
      files::LockWaiting(fs, platforms_dir, request.lock_patience, &lock);
  if (!locked.ok()) {
    outcome.end = ApplyOutcome::End::kLocked;
    outcome.message = locked.error == files::FsError::kInUse
                          ? messages::FolderBusyMessage(platforms_dir)
                          : messages::LockFailedMessage(platforms_dir, locked.reason);
    return outcome;
  }

  const Selection& selection = request.selection;
  const auto first = std::find(selection.begin(), selection.end(), true);
  const int entry = first == selection.end() ? -1 : static_cast<int>(first - selection.begin());
  // Whether a restart could help: a scene is selected and this run may offer
  // one. Only a caller that asks is offered it; one that cannot is told.
  const bool restart_helps = entry >= 0 && elevation.MayAsk();
  const bool offers = restart_helps && dialogs != nullptr;

  // The restart is offered at most once per run; offer_restart is true when
  // the restart has started.
  bool offered = false;
  std::string restart_note;
  const auto offer_restart = [&] {
    offered = true;
    if (dialogs->AskYesNo(messages::RestartQuestion(platforms_dir)) != Reply::kAccepted) {
      return false;
    }
    const RestartResult restart =
        elevation.RestartElevated(RestartArguments(entry, game.place.folder));
    if (!restart.started) restart_note = messages::RestartFailedNote(restart.reason);
    return restart.started;
  };

  // Asked before the swap, the question comes before anything is written, so
  // the run as administrator meets the folder as it was.
  if (offers && fs.ProbeWrite(platforms_dir + kActiveSceneFile).refused() && offer_restart()) {
    outcome.end = ApplyOutcome::End::kRestarted;
    return outcome;
  }
  const SwapReport report = RunSwap(platforms_dir, selection, fs);
  const bool refused = report.MetWriteRefusal();
  if (offers && !offered && refused && offer_restart()) {
    outcome.end = ApplyOutcome::End::kRestarted;
    return outcome;
  }
  if (restart_helps && dialogs == nullptr && refused) {
    restart_note = messages::RestartNotAskedNote();
  }
  outcome.end = ApplyOutcome::End::kSwapped;
  outcome.done = report.done();
  // Where the folder lies on a Wine prefix's drive, the player who must let
  // Veltrask write there, or remove a file's immutable mark, is told its path
  // on the disk too.
  const bool on_a_drive = !game.place.prefix.empty() && sources.files != nullptr;
  const bool marked = std::any_of(report.failures.begin(), report.failures.end(),
                                  [](const SwapReport::Failure& f) {
                                    return f.result.error == files::FsError::kImmutable;
                                  });
  const std::string on_disk =
      on_a_drive && (refused || marked)
          ? sources.files->DiskFolder({game.place.prefix, platforms_dir})
          : "";
  // Why the folder refused the write, looked at only once it did.
  const files::WriteRefusal why_refused =
      refused ? fs.WhyWriteRefused(platforms_dir) : files::WriteRefusal{};
  outcome.message =
      messages::ClosingMessage(report, platforms_dir, on_disk, request.as_administrator,
                               why_refused) +
      restart_note + VirtualStoreNote(fs, platforms_dir) +
      messages::RememberFailedNote(game.remember_error);
  return outcome;
}

}  // namespace veltrask::apply
