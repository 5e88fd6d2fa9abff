// The command line: the apply road without the window, for scripts and
// launchers, and the two questions a script asks (what is there, what is
// installed now).
//
//   veltrask --list | --status | --apply ENTRY | --restore | --help | --version
//            [--game-dir DIR] [--prefix DIR] [--elevated]
//
// Nothing here asks a question: where the window would ask, the output says
// what it would have asked and which option says it, and the run fails.
// Parsing and running are apart so that the entry point can set up the
// platform (on Linux, the Wine prefix of --prefix) between the two.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "apply/apply_road.h"
#include "locate/game_locator.h"
#include "swap/filesystem.h"

namespace veltrask::cli {

// Exit statuses.
constexpr int kExitDone = 0;        // everything attempted succeeded
constexpr int kExitFailed = 1;      // a failure was reported
constexpr int kExitUsage = 2;       // the command line was not understood

enum class CommandKind { kWindow, kHelp, kVersion, kList, kStatus, kApply };

struct Command {
  CommandKind kind = CommandKind::kWindow;  // kWindow: no arguments at all
  int entry = -1;          // kApply: the catalogue index, 0 for entry 1 ... 5 for entry 6
  std::string game_dir;    // --game-dir as given; empty: the game is looked for
  std::string prefix;      // --prefix as given (Linux build); empty: the default prefix
  bool elevated = false;   // --elevated: this run was started as administrator by Veltrask
  // How long a command waits for another run's hold on the game's folder (not
  // from the command line; tests shorten it).
  std::chrono::milliseconds lock_patience = apply::kLockPatience;
};

struct ParsedCommandLine {
  int status = kExitDone;  // kExitDone, or kExitUsage when not understood
  Command command;
  std::string error;       // kExitUsage: one line, "veltrask: ..."
};

// Parses the arguments after the program's name (UTF-8), GNU style.
// `with_prefix`: the build knows --prefix (Linux). Options take their value
// as the next argument or after '=' (--apply=2); a next argument in an
// option's form ("--list", "-x"; not "-5") or "--" is not a value, and a flag
// given "=true" is the flag given. No name is abbreviated; after "--" no
// argument is an option. ENTRY is 1 to 6 or a caption of the catalogue,
// without regard to case. Exactly one command; --help (-h) wins over
// everything, also over errors. Each option at most once; --restore is
// --apply 1. Of several errors the first in the arguments' order is told, an
// unknown option or an argument that no option takes only when the known
// options have none. No arguments: kWindow.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool with_prefix);

// The text of --help.
std::string Usage(bool with_prefix);

// What the program prints and how it ends.
struct CommandOutput {
  int status = kExitDone;
  std::string out;  // for standard output; ends in a line break unless empty
  std::string err;  // for standard error; ends in a line break unless empty
};

// The line that follows a command line's error.
constexpr const char* kTryHelp = "Try 'veltrask --help' for more information.";

// What standard error says when standard output could not be written, for the
// system's `reason` (the run's status is then kExitFailed): "veltrask: could
// not write the output: No space left on device".
std::string OutputFailedMessage(const std::string& reason);

// The output for a command line that was not understood, as command-line
// tools say it: the error line, then kTryHelp, on standard error (the usage
// itself only with --help); kExitUsage.
CommandOutput UsageError(const ParsedCommandLine& parsed);

// What the command line needs of the platform it runs on.
class CommandPlatform {
 public:
  virtual ~CommandPlatform() = default;

  // Where the game is looked for, as the window looks (the objects pointed to
  // live as long as the platform). `prefix`: --prefix, the Wine prefix whose
  // registry alone is read (Linux); empty: the window's own sources.
  virtual locate::LocatorSources Sources(const std::string& prefix) = 0;

  // True on the build that reads Wine prefixes (Linux): it knows --prefix.
  virtual bool ReadsWinePrefixes() = 0;

  // True where the window would offer to restart Veltrask as administrator
  // after a refused write: Windows, when this process is not elevated.
  virtual bool CanRestartAsAdministrator() = 0;
};

// Runs a parsed command (not kWindow) to its end and says how it went.
// --apply and --restore run the apply road (apply/apply_road.h) as the
// window's Apply does, with no question asked; --list and --status find the
// game as it does (the folder of --game-dir, else the game locator) and only
// read. They look at the files in the game's folder (FileSystem::FileExists,
// FileSize, SameBytes, which open them) only while they hold the folder's
// lock, waited for as the apply road waits (apply::LockWaiting, for up to
// command.lock_patience): so no look of theirs stands in the way of a run
// that replaces a file there. A lock still held by another run then ends the
// command with apply::FolderBusyMessage on standard error and kExitFailed
// (--list prints its six entries' first lines all the same); a lock that
// cannot be asked for at all is no reason not to look (no run can write
// there then either), and they look without it.
CommandOutput RunCommand(const Command& command, CommandPlatform& platform);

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
bool StatusLines(const std::string& platforms_dir, swap::FileSystem& fs, std::string* lines);

}  // namespace veltrask::cli
