/*
 * Builds the texts the player reads after a swap, and those for a busy folder, a restart as
 * administrator and a game that was not found. SwapDone decides whether ClosingMessage returns the
 * plain done message or a report put together from the SwapReport. Notes meant to follow another
 * message begin with a blank line, so a caller can append them as they are. Nothing here writes to
 * the disk; VirtualStoreNote looks at it through the file system it is given.
 */
#include "apply/messages.h"

#include <initializer_list>
#include <optional>

#include "base/text.h"
#include "game/game.h"

namespace veltrask::apply {
namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kScenes;
using game::SceneEntry;
using locate::GameLocation;
using locate::PrefixGame;
using swap::FileSystem;
using swap::FsError;
using swap::SwapReport;

std::string ReadOnlyAdvice(const std::string& file) {
  return "\n\nClear the read-only mark of " + file + " (in its properties), then try again.";
}

constexpr const char* kInUseAdvice =
    "\n\nAnother program is using the file (is the game running?). Close it, then try again.";

// Has no line break in front, unlike the advice above: it follows a sentence in one case of
// NotAskedNotFoundMessage and a blank line in another.
constexpr const char* kGameDirAnswer =
    "The command line asks nothing: name the game's folder with --game-dir DIR (the game's "
    "folder or its FRONTEND\\PLATFORMS folder).";

}  // namespace

// The report keeps failed copies, a refused install and a selected scene without its file apart,
// so all three must be checked: a run without one failed copy can still have left the selected
// scene out.
bool SwapDone(const SwapReport& report) {
  // Absent scene files that nobody asked for are how many games are shipped.
  return report.all_copies_ok() && !report.install_refused && report.not_installable.empty();
}

// The order is what failed, what became of the selected scene, then what the player can do. The
// advice is gathered while the failures are listed and added once at the end, so three files in
// use give three failure lines but one piece of advice.
std::string ClosingMessage(const SwapReport& report, const std::string& platforms_dir) {
  if (SwapDone(report)) return kDoneMessage;

  std::string text = "Not everything could be done.\n";
  bool in_use = false;
  std::string read_only;  // a file that is marked read-only
  for (const SwapReport::Failure& f : report.failures) {
    // The destination alone tells the two kinds of copy apart: one onto the active scene file is
    // an install, and any other is reported as a backup.
    const bool install = f.destination == kActiveSceneFile;
    text += install ? "\nCould not copy " + f.source + " over " + f.destination
                    : "\nCould not back up " + f.source + " as " + f.destination;
    text += f.result.reason.empty() ? "." : ": " + f.result.reason;
    in_use = in_use || f.result.error == FsError::kInUse;
    // Keeps the first read-only file only; a second one is still listed as a failure but is not
    // named in the advice.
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
  // A scene without its file has had its own sentence above, so it is taken off here. With 1
  // attempted, 0 done and 1 not installable this gives 0, and "was not installed" is not added;
  // with 1 attempted, 0 done and none missing it gives 1, and it is.
  const int failed_installs =
      report.installs_attempted - report.installs_done -
      static_cast<int>(report.not_installable.size());
  // Reached only when something went wrong, so this tells the player that the scene was installed
  // even though, say, a backup failed.
  if (report.installs_done > 0) {
    text += "\n\nThe selected menu background was installed.";
  } else if (failed_installs > 0 || report.install_refused) {
    text += "\n\nThe selected menu background was not installed.";
  }
  if (report.MetWriteRefusal()) {
    text += "\n\nVeltrask needs the right to write in the game's folder:\n" + platforms_dir;
  }
  if (!read_only.empty()) text += ReadOnlyAdvice(read_only);
  if (in_use) text += kInUseAdvice;
  return text;
}

std::string VirtualStoreNote(FileSystem& fs, const std::string& platforms_dir) {
  const std::optional<std::string> store = fs.VirtualStoreFolder(platforms_dir);
  if (!store) return {};
  std::string names;
  for (const SceneEntry& entry : kScenes) {
    for (const char* name : {entry.scene_file, entry.backup_file}) {
      // The name is joined without a separator, so the folder from VirtualStoreFolder has to end
      // in one.
      if (fs.FileExists(*store + name).present()) {
        names += std::string(names.empty() ? "" : ", ") + name;
      }
    }
  }
  // No store and a store without these files both give empty text, so the caller can append the
  // result without a check.
  if (names.empty()) return {};
  return "\n\nWindows keeps copies of " + names + " in the VirtualStore:\n" + *store +
         "\nThe game may show the VirtualStore copy in place of the file in its own folder. "
         "Veltrask leaves these copies as they are.";
}

std::string FolderBusyMessage(const std::string& platforms_dir) {
  return "Another Veltrask is working on this game's folder:\n" + platforms_dir +
         "\n\nNo file was changed. Try again when it has finished.";
}

std::string LockFailedMessage(const std::string& platforms_dir, const std::string& reason) {
  return "Veltrask could not make sure that no other Veltrask is working on this game's "
         "folder:\n" + platforms_dir + "\n" + reason + "\n\nNo file was changed.";
}

std::string RestartQuestion(const std::string& platforms_dir) {
  return "Veltrask may not write in the game's folder:\n" + platforms_dir +
         "\n\nRestart Veltrask as administrator to apply the selected menu background?";
}

std::string RestartFailedNote(const std::string& reason) {
  return "\n\nVeltrask could not be restarted as administrator: " + reason;
}

std::string RestartNotAskedNote() {
  return "\n\nThe window would ask here whether to restart Veltrask as administrator to apply "
         "the selected menu background. The command line asks nothing: run the same command "
         "from a console opened as administrator.";
}

std::string RememberFailedNote(const std::string& reason) {
  if (reason.empty()) return {};
  return "\n\nVeltrask could not remember the game's folder for the next run: " + reason;
}

std::string NotAskedNotFoundMessage(const GameLocation& location) {
  std::string text = location.message;
  switch (location.unasked) {
    case GameLocation::Question::kWhichPrefix: {
      // A folder that a launcher's record points to lies in no prefix of
      // its own: --game-dir names it.
      bool all_prefixes = true;
      // One choice without a prefix is enough to change the form of the whole list, because
      // --prefix alone could not name that one.
      for (const PrefixGame& game : location.choices) {
        if (game.candidate.prefix.empty()) all_prefixes = false;
      }
      text += all_prefixes ? "\n\nThe window would ask here which one to use. The command line "
                             "asks nothing: say it with --prefix DIR, one of:"
                           : "\n\nThe window would ask here which one to use. The command line "
                             "asks nothing: say it with one of:";
      // When every choice has a prefix, the option stands in the sentence above and each line is
      // just its value. Otherwise each line carries its own options: a choice in prefix /a becomes
      // "--prefix /a --game-dir" and its folder, one without a prefix only "--game-dir" and its
      // folder.
      for (const PrefixGame& game : location.choices) {
        if (all_prefixes) {
          text += "\n" + game.candidate.prefix;
        } else if (game.candidate.prefix.empty()) {
          text += "\n--game-dir " + game.game_folder;
        } else {
          text += "\n--prefix " + game.candidate.prefix + " --game-dir " + game.game_folder;
        }
      }
      break;
    }
    // Both questions end in the player naming a folder, so --game-dir answers either.
    case GameLocation::Question::kWhetherToPick:
    case GameLocation::Question::kPickFolder:
      text += std::string("\n\nThe window would ask here whether to choose the game's folder. ") +
              kGameDirAnswer;
      break;
    case GameLocation::Question::kNone:
      // Tested before the advice is appended, since after that the text could no longer be empty.
      if (text.empty()) text = "Veltrask did not find the game's folder.\n\nNo file was changed.";
      text += std::string("\n\n") + kGameDirAnswer;
      break;
  }
  return text;
}

// `missing` comes as a clause without a full stop; the sentence is finished here.
std::string GivenFolderMessage(const std::string& given, const std::string& missing) {
  return "The folder given with --game-dir is not the game's folder:\n" + given + "\n\n" +
         Capitalised(missing) + ".\n\nNo file was changed.";
}

}  // namespace veltrask::apply
