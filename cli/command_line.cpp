#include "cli/command_line.h"

#include "base/version.h"
#include "cli/read_commands.h"
#include "cli/write_commands.h"

namespace veltrask::cli {

CommandOutput RunCommand(const Command& command, CommandPlatform& platform) {
  CommandOutput output;
  switch (command.kind) {
    case CommandKind::kWindow:
    case CommandKind::kHelp:
      output.out = Usage(platform.ReadsWinePrefixes());
      return output;
    case CommandKind::kVersion:
      output.out = std::string("Veltrask ") + VELTRASK_VERSION_TEXT + "\n";
      return output;
    case CommandKind::kList:
    case CommandKind::kStatus:
      return ReadCommand(command, platform);
    case CommandKind::kApply:
      return WriteCommand(command, platform);
  }
  return output;
}

}  // namespace veltrask::cli
