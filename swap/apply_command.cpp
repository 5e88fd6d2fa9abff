#include "swap/apply_command.h"

#include <initializer_list>
#include <optional>

#include "base/text.h"

namespace veltrask::swap {
namespace {

// A folder the tool may work in: "X:\..." or a UNC path "\\server\share...".
// Anything else would be resolved against the current directory.
bool IsAbsoluteWindowsPath(const std::string& path) {
  const auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
      path[1] == ':' && is_sep(path[2])) {
    return true;
  }
  return path.size() >= 3 && is_sep(path[0]) && is_sep(path[1]) && !is_sep(path[2]);
}

std::string WhereItIsRead() {
  return std::string("Veltrask reads it from the value \"") + kInstallDirValue + "\" of the key\n" +
         kGameKeyPath;
}

std::string NotFoundMessage() {
  return "The game's installation folder was not found in the registry.\n\n" + WhereItIsRead() +
         "\n\nNo file was changed. Is the game installed?";
}

// The value as far as it is text: up to its first zero character (a list of
// strings shows its first), with control characters (the bytes of a number
// read as text) shown as '?'.
std::string Shown(const std::string& value) {
  std::string text = value.substr(0, value.find('\0'));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string UnusableMessage(const std::string& value) {
  return "The game's installation folder in the registry is not a full folder path:\n" +
         Shown(value) + "\n\n" + WhereItIsRead() + "\n\nNo file was changed.";
}

std::string TooLongMessage() {
  return "The game's installation folder in the registry is too long: Veltrask reads at most " +
         std::to_string(registry::Registry::kBufferUnits - 1) + " characters.\n\n" +
         WhereItIsRead() + "\n\nNo file was changed.";
}

std::string UnreadableMessage(long status, const std::string& text) {
  return "The game's installation folder could not be read from the registry (error " +
         std::to_string(status) + ").\n" + text + "\n\n" + WhereItIsRead() +
         "\n\nNo file was changed.";
}

// The message for a read that gave no text, or empty text.
std::string NoFolderMessage(const registry::ReadResult& read, registry::RegistryAccess& access) {
  if (read.kind != registry::ReadResult::Kind::kFailed) return NotFoundMessage();
  switch (read.status) {
    case registry::kNotFound:
    case registry::kInvalidData:  // no data, or only spaces
      return NotFoundMessage();
    case registry::kMoreData:
      return TooLongMessage();
    default:
      return UnreadableMessage(read.status, access.StatusText(read.status));
  }
}

std::string MissingFolderMessage(const std::string& platforms_dir) {
  return "The game's menu background folder does not exist:\n" + platforms_dir +
         "\n\nNo file was changed.";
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

// The game folder of a platforms folder that PlatformsDirOf made.
std::string InstallDirOf(const std::string& platforms_dir) {
  const std::string subdir = kPlatformsSubdir;
  if (platforms_dir.size() < subdir.size() ||
      platforms_dir.compare(platforms_dir.size() - subdir.size(), subdir.size(), subdir) != 0) {
    return platforms_dir;
  }
  return platforms_dir.substr(0, platforms_dir.size() - subdir.size());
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
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + kPlatformsSubdir;
}

PlatformsFolder FindPlatformsFolder(ApplyPanel& panel, registry::RegistryAccess& access,
                                    FileSystem& fs) {
  PlatformsFolder folder;
  registry::Registry reader(access, [&](const std::string& m) { panel.ShowMessage(m); });
  const registry::ReadResult install_dir = reader.ReadStringValue(kGameKeyPath, kInstallDirValue);
  if (!install_dir.ok() || install_dir.text.empty()) {
    folder.message = NoFolderMessage(install_dir, access);
    return folder;
  }
  if (install_dir.text.find('\0') != std::string::npos ||
      !IsAbsoluteWindowsPath(install_dir.text)) {
    folder.message = UnusableMessage(install_dir.text);
    return folder;
  }

  // The folder text is built in buffer_lbl's caption and read back from it: the
  // hidden label is where the window keeps it, and the swap works where the
  // label says. A caption that did not take the text names no folder.
  panel.SetBufferCaption(install_dir.text);
  const std::string caption = panel.BufferCaption();
  if (caption.empty()) {
    folder.message = NotFoundMessage();
    return folder;
  }
  panel.SetBufferCaption(PlatformsDirOf(caption));
  folder.path = panel.BufferCaption();

  if (!fs.FolderExists(folder.path)) {
    folder.message = MissingFolderMessage(folder.path);
    folder.path.clear();
    return folder;
  }
  folder.found = true;
  return folder;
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

void RunApplyCommand(ApplyPanel& panel, registry::RegistryAccess& access, FileSystem& fs,
                     Elevation& elevation) {
  const auto finish = [&](const std::string& message) {
    panel.ShowMessage(message);
    panel.EndProgram();
  };
  const PlatformsFolder folder = FindPlatformsFolder(panel, access, fs);
  if (!folder.found) return finish(folder.message);

  Selection selection{};
  int entry = -1;
  for (int i = 0; i < kSceneCount; ++i) {
    selection[i] = panel.OptionSelected(i);
    if (selection[i] && entry < 0) entry = i;
  }

  // The restart is offered at most once per run; offer_restart is true when
  // the restart has started.
  bool offered = false;
  std::string restart_failure;
  const auto offer_restart = [&] {
    offered = true;
    if (panel.AskYesNo(RestartQuestion(folder.path)) != Reply::kAccepted) return false;
    const RestartResult restart =
        elevation.RestartElevated(RestartArguments(entry, InstallDirOf(folder.path)));
    if (!restart.started) {
      restart_failure = "\n\nVeltrask could not be restarted as administrator: " + restart.reason;
    }
    return restart.started;
  };
  const bool may_offer = entry >= 0 && elevation.MayAsk();

  // Asked before the swap, the question comes before anything is written, so
  // the run as administrator meets the folder as it was.
  if (may_offer && IsWriteRefusal(fs.ProbeWrite(folder.path + kActiveSceneFile).error) &&
      offer_restart()) {
    return panel.EndProgram();
  }
  const SwapReport report = RunSwap(folder.path, selection, fs);
  if (may_offer && !offered && MetWriteRefusal(report) && offer_restart()) {
    return panel.EndProgram();
  }
  finish(ClosingMessage(report, folder.path) + restart_failure +
         VirtualStoreNote(fs, folder.path));
}

}  // namespace veltrask::swap
