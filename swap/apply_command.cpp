#include "swap/apply_command.h"

#include "base/text.h"

namespace veltrask::swap {
namespace {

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

std::string PlatformsDirOf(const std::string& install_dir) {
  if (install_dir.empty()) return {};
  std::string dir = install_dir;
  if (dir[0] == '/') {
    if (dir.back() != '/') dir += '/';
    return dir + "FRONTEND/PLATFORMS/";
  }
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + kPlatformsSubdir;
}

SwapReport RunSwap(const std::string& platforms_dir, const Selection& selection, FileSystem& fs) {
  // A run killed part way through a copy left its temporary file; this run
  // finishes the job, so it clears them first.
  fs.RemoveLeftoverCopies(platforms_dir, SwapDestinations());
  SwapReport report;
  RunBackupPhase(platforms_dir, fs, report);
  RunInstallPhase(platforms_dir, selection, fs, report);
  return report;
}

void RunApplyCommand(ApplyPanel& panel, LocatorSources& sources) {
  const auto finish = [&](const std::string& message) {
    if (!message.empty()) panel.ShowMessage(message);
    panel.EndProgram();
  };
  const GameLocation where = LocateGame(sources, panel);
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
  for (int i = 0; i < kSceneCount; ++i) selection[i] = panel.OptionSelected(i);
  std::string message = ClosingMessage(RunSwap(platforms_dir, selection, *where.fs), platforms_dir);
  if (!where.remember_error.empty()) {
    message += "\n\nVeltrask could not remember the game's folder for the next run: " +
               where.remember_error;
  }
  finish(message);
}

}  // namespace veltrask::swap
