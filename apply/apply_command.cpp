#include "apply/apply_command.h"

#include <initializer_list>
#include <optional>

#include "base/text.h"
#include "game/game.h"

namespace veltrask::apply {
namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kGameKeyPath;
using game::kInstallDirValue;
using game::kSceneCount;
using game::kScenes;
using game::PlatformsDirOf;
using game::SceneEntry;
using swap::FileSystem;
using swap::FsError;
using swap::Selection;
using swap::SwapReport;

// The message for a folder text that did not stay in buffer_lbl's caption.
std::string NotFoundMessage() {
  return std::string("The game's installation folder was not found in the registry.\n\n") +
         "Veltrask reads it from the value \"" + kInstallDirValue + "\" of the key\n" +
         kGameKeyPath + "\n\nNo file was changed. Is the game installed?";
}

bool IsWriteRefusal(FsError error) { return error == FsError::kAccessDenied; }

std::string ReadOnlyAdvice(const std::string& file) {
  return "\n\nClear the read-only mark of " + file + " (in its properties), then try again.";
}

bool MetWriteRefusal(const SwapReport& report) {
  for (const SwapReport::Failure& f : report.failures) {
    if (IsWriteRefusal(f.result.error)) return true;
  }
  return false;
}

constexpr const char* kInUseAdvice =
    "\n\nAnother program is using the file (is the game running?). Close it, then try again.";

}  // namespace

std::string ClosingMessage(const SwapReport& report, const std::string& platforms_dir) {
  // Absent scene files that nobody asked for are how many games are shipped.
  if (report.all_copies_ok() && !report.install_refused && report.not_installable.empty()) {
    return kDoneMessage;
  }

  std::string text = "Not everything could be done.\n";
  bool refused_write = false;
  bool in_use = false;
  std::string read_only;  // a file that is marked read-only
  for (const SwapReport::Failure& f : report.failures) {
    const bool install = f.destination == kActiveSceneFile;
    text += install ? "\nCould not copy " + f.source + " over " + f.destination
                    : "\nCould not back up " + f.source + " as " + f.destination;
    text += f.result.reason.empty() ? "." : ": " + f.result.reason;
    refused_write = refused_write || IsWriteRefusal(f.result.error);
    in_use = in_use || f.result.error == FsError::kInUse;
    if (f.result.error == FsError::kReadOnly && read_only.empty()) read_only = f.destination;
  }
  for (const std::string& scene : report.not_installable) {
    text += "\nThe selected menu background cannot be installed: its scene file " + scene +
            " is not in the game's folder. " + kActiveSceneFile + " was left as it is.";
  }
  if (report.install_refused) {
    text += report.IsAbsent(kActiveSceneFile)
                ? std::string("\n") + kActiveSceneFile +
                      " is missing from the game's folder, and so is its backup (" +
                      kActiveSceneBackup + ")."
                : std::string("\n") + kActiveSceneFile + " has no backup (" + kActiveSceneBackup +
                      "), so it was left as it is.";
  }
  const int failed_installs =
      report.installs_attempted - report.installs_done -
      static_cast<int>(report.not_installable.size());
  if (report.installs_done > 0) {
    text += "\n\nThe selected menu background was installed.";
  } else if (failed_installs > 0 || report.install_refused) {
    text += "\n\nThe selected menu background was not installed.";
  }
  if (refused_write) {
    text += "\n\nVeltrask needs the right to write in the game's folder:\n" + platforms_dir;
  }
  if (!read_only.empty()) text += ReadOnlyAdvice(read_only);
  if (in_use) text += kInUseAdvice;
  return text;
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

std::string RestartQuestion(const std::string& platforms_dir) {
  return "Veltrask may not write in the game's folder:\n" + platforms_dir +
         "\n\nRestart Veltrask as administrator to apply the selected menu background?";
}

std::string VirtualStoreNote(FileSystem& fs, const std::string& platforms_dir) {
  const std::optional<std::string> store = fs.VirtualStoreFolder(platforms_dir);
  if (!store) return {};
  std::string names;
  for (const SceneEntry& entry : kScenes) {
    for (const char* name : {entry.scene_file, entry.backup_file}) {
      if (fs.FileExists(*store + name).present()) {
        names += std::string(names.empty() ? "" : ", ") + name;
      }
    }
  }
  if (names.empty()) return {};
  return "\n\nWindows keeps copies of " + names + " in the VirtualStore:\n" + *store +
         "\nThe game may show the VirtualStore copy in place of the file in its own folder. "
         "Veltrask leaves these copies as they are.";
}

void RunApplyCommand(ApplyPanel& panel, locate::LocatorSources& sources, Elevation& elevation) {
  const auto finish = [&](const std::string& message) {
    if (!message.empty()) panel.ShowMessage(message);
    panel.EndProgram();
  };
  const locate::GameLocation where = locate::LocateGame(sources, panel);
  if (!where.found) return finish(where.message);

  // The folder text is built in buffer_lbl's caption and read back from it: the
  // hidden label is where the window keeps it, and the swap works where the
  // label says. A caption that did not take the text names no folder.
  panel.SetBufferCaption(where.game_folder);
  const std::string caption = panel.BufferCaption();
  if (caption.empty()) return finish(NotFoundMessage());
  panel.SetBufferCaption(PlatformsDirOf(caption));
  const std::string platforms_dir = panel.BufferCaption();

  Selection selection{};
  FileSystem& fs = *where.fs;
  int entry = -1;
  for (int i = 0; i < kSceneCount; ++i) {
    const bool selected = panel.OptionSelected(i);
    selection[static_cast<size_t>(i)] = selected;
    if (selected && entry < 0) entry = i;
  }

  // The restart is offered at most once per run; offer_restart is true when
  // the restart has started.
  bool offered = false;
  std::string restart_failure;
  const auto offer_restart = [&] {
    offered = true;
    if (panel.AskYesNo(RestartQuestion(platforms_dir)) != locate::Reply::kAccepted) return false;
    const RestartResult restart =
        elevation.RestartElevated(RestartArguments(entry, caption));
    if (!restart.started) {
      restart_failure = "\n\nVeltrask could not be restarted as administrator: " + restart.reason;
    }
    return restart.started;
  };
  const bool may_offer = entry >= 0 && elevation.MayAsk();

  // Asked before the swap, the question comes before anything is written, so
  // the run as administrator meets the folder as it was.
  if (may_offer && IsWriteRefusal(fs.ProbeWrite(platforms_dir + kActiveSceneFile).error) &&
      offer_restart()) {
    return panel.EndProgram();
  }
  const SwapReport report = RunSwap(platforms_dir, selection, fs);
  if (may_offer && !offered && MetWriteRefusal(report) && offer_restart()) {
    return panel.EndProgram();
  }
  std::string message = ClosingMessage(report, platforms_dir) + restart_failure +
                        VirtualStoreNote(fs, platforms_dir);
  if (!where.remember_error.empty()) {
    message += "\n\nVeltrask could not remember the game's folder for the next run: " +
               where.remember_error;
  }
  finish(message);
}

}  // namespace veltrask::apply
