// The command line: the apply road without the window, for scripts and
// launchers, and the two questions a script asks (what is there, what is
// installed now).
//
//   veltrask --list | --status | --apply ENTRY | --restore | --help | --version
//            [--game-dir DIR] [--prefix DIR] [--elevated]
//
// Nothing here asks a question: where the window would ask, the output says
// what it would have asked and which option says it, and the run fails.
// Parsing (cli/parse.h) and running are apart so that the entry point can set
// up the platform (on Linux, the Wine prefix of --prefix) between the two. The
// read-only commands are cli/read_commands.h's, --apply and --restore
// cli/write_commands.h's.
#pragma once

#include <string>

#include "cli/parse.h"
#include "locate/game_locator.h"

namespace veltrask::cli {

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

// Runs a parsed command (not kWindow) to its end and says how it went:
// --help and --version here, --list and --status as ReadCommand, --apply and
// --restore as WriteCommand.
CommandOutput RunCommand(const Command& command, CommandPlatform& platform);

}  // namespace veltrask::cli
