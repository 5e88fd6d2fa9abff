// The commands that write, --apply and --restore: the apply road
// (apply/apply_road.h) as the window's Apply runs it, with no question asked.
#pragma once

#include "cli/command_line.h"

namespace veltrask::cli {

// --apply ENTRY, or --restore (--apply 1): done, it says what it installed
// and where, then the closing message, on standard output; otherwise the
// road's message on standard error, and kExitFailed.
CommandOutput WriteCommand(const Command& command, CommandPlatform& platform);

}  // namespace veltrask::cli
