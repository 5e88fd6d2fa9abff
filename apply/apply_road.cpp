#include "apply/apply_road.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "apply/messages.h"
#include "game/game.h"

namespace veltrask::apply {
namespace {

using game::kActiveSceneFile;
using game::PlatformsDirOf;
using locate::LocatorSources;
using locate::PrefixFolder;
using swap::FileSystem;
using swap::Selection;
using swap::SwapReport;

FoundGame FromLocator(LocatorSources& sources, RoadFront& front) {
  FoundGame game;
  game.location = locate::LocateGame(sources, front);
  if (!game.location.found || game.location.fs == nullptr) {
    game.message =
        front.Asks() ? game.location.message : NotAskedNotFoundMessage(game.location);
    return game;
  }
  game.found = true;
  game.platforms_dir = PlatformsDirOf(game.location.game_folder);
  return game;
}

// A Linux folder ("/...") is one of the disk (place ""); any other path is on
// the drives of the default prefix (Linux) or of the machine (Windows).
FoundGame FromGivenFolder(const std::string& dir, const LocatorSources& sources) {
  FoundGame game;
  if (sources.files == nullptr) return game;
  const PrefixFolder place = dir.rfind('/', 0) == 0 ? "" : sources.default_prefix;
  FileSystem& fs = sources.files->For(place);
  std::string missing;
  const std::string folder = locate::UsableGameFolder(fs, dir, &missing);
  if (folder.empty()) {
    game.message = GivenFolderMessage(
        dir, missing, place.empty() ? "" : sources.files->DiskFolder(place, dir));
    return game;
  }
  game.found = true;
  game.given = true;
  game.location.found = true;
  game.location.game_folder = folder;
  game.location.prefix = place;
  game.location.fs = &fs;
  game.platforms_dir = PlatformsDirOf(folder);
  return game;
}

}  // namespace

swap::FsResult LockWaiting(FileSystem& fs, const std::string& folder,
                           std::chrono::milliseconds patience,
                           std::unique_ptr<swap::FolderLock>* lock) {
  constexpr std::chrono::milliseconds kPoll{50};
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    swap::FsResult result = fs.LockFolder(folder, lock);
    if (result.error != swap::FsError::kInUse || std::chrono::steady_clock::now() >= give_up) {
      return result;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

FoundGame FindGame(const std::string& game_dir, LocatorSources& sources, RoadFront& front) {
  if (!game_dir.empty()) return FromGivenFolder(game_dir, sources);
  return FromLocator(sources, front);
}

SwapReport RunSwap(const std::string& platforms_dir, const Selection& selection, FileSystem& fs) {
  // A run killed part way through a copy left its temporary file; this run
  // finishes the job, so it clears them first.
  fs.RemoveLeftoverCopies(platforms_dir, game::SwapDestinations());
  SwapReport report;
  swap::RunBackupPhase(platforms_dir, fs, report);
  swap::RunInstallPhase(platforms_dir, selection, fs, report);
  return report;
}

ApplyOutcome RunApplyRoad(const ApplyRequest& request, LocatorSources& sources, RoadFront& front,
                          Elevation& elevation) {
  ApplyOutcome outcome;
  const FoundGame game = FindGame(request.game_dir, sources, front);
  if (!game.found) {
    outcome.message = game.message;
    return outcome;
  }
  const std::string& platforms_dir = game.platforms_dir;
  FileSystem& fs = *game.location.fs;
  front.PlatformsFolderFound(platforms_dir);

  // Held to the end of the road: from before the write probe to the end of
  // the swap, no other run writes in the folder.
  std::unique_ptr<swap::FolderLock> lock;
  const swap::FsResult locked = LockWaiting(fs, platforms_dir, request.lock_patience, &lock);
  if (!locked.ok()) {
    outcome.end = ApplyOutcome::End::kLocked;
    outcome.message = locked.error == swap::FsError::kInUse
                          ? FolderBusyMessage(platforms_dir)
                          : LockFailedMessage(platforms_dir, locked.reason);
    return outcome;
  }

  const Selection& selection = request.selection;
  const auto first = std::find(selection.begin(), selection.end(), true);
  const int entry = first == selection.end() ? -1 : static_cast<int>(first - selection.begin());
  // A restart could help where a scene is selected and this run may offer one;
  // only a front that asks is offered it.
  const bool restart_helps = entry >= 0 && elevation.MayAsk();
  const bool offers = restart_helps && front.Asks();

  // The restart is offered at most once per run; offer_restart is true when
  // the restart has started.
  bool offered = false;
  std::string restart_note;
  const auto offer_restart = [&] {
    offered = true;
    if (front.AskYesNo(RestartQuestion(platforms_dir)) != locate::Reply::kAccepted) return false;
    const RestartResult restart =
        elevation.RestartElevated(RestartArguments(entry, game.location.game_folder));
    if (!restart.started) restart_note = RestartFailedNote(restart.reason);
    return restart.started;
  };

  // Asked before the swap, the question comes before anything is written, so
  // the run as administrator meets the folder as it was.
  if (offers && fs.ProbeWrite(platforms_dir + kActiveSceneFile).refused() && offer_restart()) {
    outcome.end = ApplyOutcome::End::kRestarted;
    return outcome;
  }
  const SwapReport report = RunSwap(platforms_dir, selection, fs);
  if (offers && !offered && report.MetWriteRefusal() && offer_restart()) {
    outcome.end = ApplyOutcome::End::kRestarted;
    return outcome;
  }
  if (restart_helps && !front.Asks() && report.MetWriteRefusal()) {
    restart_note = RestartNotAskedNote();
  }
  outcome.end = ApplyOutcome::End::kSwapped;
  outcome.done = SwapDone(report);
  // Where the folder lies on a Wine prefix's drive, the player who must let
  // Veltrask write there, or remove a file's immutable mark, is told its path
  // on the disk too.
  const bool on_a_drive = !game.location.prefix.empty() && sources.files != nullptr;
  const bool marked = std::any_of(report.failures.begin(), report.failures.end(),
                                  [](const SwapReport::Failure& f) {
                                    return f.result.error == swap::FsError::kImmutable;
                                  });
  const std::string on_disk = on_a_drive && (report.MetWriteRefusal() || marked)
                                  ? sources.files->DiskFolder(game.location.prefix, platforms_dir)
                                  : "";
  outcome.message = ClosingMessage(report, platforms_dir, on_disk, request.as_administrator) +
                    restart_note +
                    VirtualStoreNote(fs, platforms_dir) +
                    RememberFailedNote(game.location.remember_error);
  return outcome;
}

}  // namespace veltrask::apply
