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
      output = ReadCommand(command, platform);
      break;
    case CommandKind::kApply:
      output = WriteCommand(command, platform);
      break;
  }
  // --quiet: standard output stays silent; errors and the status are as ever.
  if (command.quiet) output.out.clear();
  return output;
}

}  // namespace veltrask::cli
