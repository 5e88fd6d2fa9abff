// The read-only commands, --list and --status: they find the game as the
// apply road does (apply::FindGame, no question asked) and only read.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "files/filesystem.h"

namespace veltrask::cli {

// --list or --status (command.kind). They look at the files in the game's
// folder (FileSystem::FileExists, FileSize, SameBytes, which open them) only
// while they hold the folder's lock, waited for as the apply road waits
// (files::LockWaiting, for up to command.lock_patience): so no look of theirs
// stands in the way of a run that replaces a file there. A lock still held by
// another run then ends the command with messages::FolderBusyMessage on
// standard error and kExitFailed (--list prints its six entries' first lines
// all the same); a lock that cannot be asked for at all is no reason not to
// look (no run can write there then either), and they look without it.
CommandOutput ReadCommand(const Command& command, CommandPlatform& platform);

// What --status tells of the files in the game's folder, as data for its
// text (StatusText) and its JSON.
struct FolderStatus {
  struct Backup {
    int entry;  // the catalogue index
    enum class State {
      kPresent,  // a regular file
      kAbsent,
      kUnknown,  // it could not be looked at: `detail` says why
      kOther,    // something else stands at its name: `detail` says what
    } state;
    std::string detail;
    std::string compare_error;  // kPresent: why it could not be compared; else empty
  };
  std::vector<Backup> backups;  // the six, in catalogue order
  std::vector<int> present;     // the entries whose backup is kPresent
  enum class Active {
    kPresent,
    kMissing,
    kNotAFile,      // `active_detail` says what stands there
    kUnreadable,    // its size could not be had: `active_detail` says why
    kCannotBeRead,  // its bytes could not be read: `active_detail` says why
  };
  Active active = Active::kPresent;
  std::string active_detail;
  enum class Installed {
    kEntries,   // `matches`: the entries whose backup holds PlatformCrib.BIN's bytes
    kGamesOwn,  // no backup made yet
    kNone,      // none of the backups (`same_as_kept`: the kept copy that matches)
    kUnknown,   // something on the way could not be looked at or read
  };
  Installed installed = Installed::kUnknown;
  std::vector<int> matches;
  std::string same_as_kept;
  // The kept copies of PlatformCrib.BIN (swap::KeptCopies); `kept_known`
  // false, with `kept_error`, when the folder could not be listed. Not looked
  // for where PlatformCrib.BIN could not be read.
  bool kept_known = false;
  std::vector<std::string> kept;
  std::string kept_error;

  // True when everything could be told.
  bool complete() const;
};

// Looks at the game's folder for --status: the backups present (regular
// files only), and which entry is installed now: the entry whose backup holds
// the same bytes as PlatformCrib.BIN (sizes compared first, bytes only where
// they agree); the game's own before the first backup; else none of the
// backups, with the kept copy that holds the same bytes if one does. A
// PlatformCrib.BIN that is missing, no file, or cannot be read ends the look
// there.
FolderStatus ReadStatus(const std::string& platforms_dir, files::FileSystem& fs);

// The --status lines after the folder's: the backups present, which entry is
// installed now ("the game's own, no backup made yet", "none of the
// backups"); then a line for each backup that could not be looked at or
// compared, and for each backup's name that holds something else (a link, a
// folder, ...), told as what it is; then the kept copies of PlatformCrib.BIN,
// or that the folder could not be listed for them. A PlatformCrib.BIN that is
// missing, no file, or cannot be read is told once, in place of what is
// installed.
std::string StatusText(const FolderStatus& status);

// ReadStatus and StatusText: false when something could not be told.
bool StatusLines(const std::string& platforms_dir, files::FileSystem& fs, std::string* lines);

}  // namespace veltrask::cli
