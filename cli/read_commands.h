// The read-only commands, --list and --status: they find the game as the
// apply road does (apply::FindGame, no question asked) and only read.
#pragma once

#include <string>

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

// The --status lines after the folder's: the backups present (regular files
// only), and which entry is installed now: the entry whose backup holds the
// same bytes as PlatformCrib.BIN (sizes compared first, bytes only where they
// agree); "the game's own, no backup made yet" before the first backup; else
// "none of the backups", with the kept copy that holds the same bytes if one
// does; then a line for each backup that could not be looked at or compared,
// and for each backup's name that holds something else (a link, a folder,
// ...), told as what it is; then the kept copies of PlatformCrib.BIN
// (swap::KeptCopies), or that the folder could not be listed for them. A
// PlatformCrib.BIN that is missing, no file, or cannot be read is told once,
// in place of what is installed. False when something could not be told.
bool StatusLines(const std::string& platforms_dir, files::FileSystem& fs, std::string* lines);

}  // namespace veltrask::cli
