#include "cli/write_commands.h"

#include "apply/apply_road.h"
#include "apply/elevation.h"
#include "game/game.h"

namespace veltrask::cli {
namespace {

// The command line's elevation: where the window would offer the restart, it
// is said which console to use; the command line itself never restarts.
class CommandLineElevation : public apply::NoElevation {
 public:
  explicit CommandLineElevation(bool may_ask) : may_ask_(may_ask) {}
  bool MayAsk() override { return may_ask_; }

 private:
  bool may_ask_;
};

std::string WithLineBreak(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

CommandOutput WriteCommand(const Command& command, CommandPlatform& platform) {
  apply::ApplyRequest request;
  request.selection[static_cast<size_t>(command.entry)] = true;
  request.game_dir = command.game_dir;
  request.lock_patience = command.lock_patience;
  // --elevated names the restart as administrator only where there is one.
  request.as_administrator = command.elevated && !platform.ReadsWinePrefixes();
  locate::LocatorSources sources = platform.Sources(command.prefix);
  // A run started as administrator by Veltrask itself never asks again.
  CommandLineElevation elevation(!command.elevated && platform.CanRestartAsAdministrator());
  const apply::ApplyOutcome outcome =
      apply::RunApplyRoad(request, sources, /*dialogs=*/nullptr, elevation);
  CommandOutput output;
  if (!outcome.done) {
    output.err = WithLineBreak(outcome.message);
    output.status = kExitFailed;
    return output;
  }
  output.out = "Installed " +
               std::string(game::kScenes[static_cast<size_t>(command.entry)].caption) + " in " +
               outcome.platforms_dir + ".\n" + WithLineBreak(outcome.message);
  return output;
}

}  // namespace veltrask::cli
