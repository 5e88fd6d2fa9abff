/*
 * Copies the panel's option states into a request by scene index, then lets the road's outcome
 * decide between closing and another try.
 */
#include "apply/apply_command.h"

#include "game/game.h"

namespace veltrask::apply {

void RunApplyCommand(ApplyPanel& panel, locate::LocatorSources& sources, Elevation& elevation) {
  ApplyRequest request;
  for (int i = 0; i < game::kSceneCount; ++i) {
    request.selection[static_cast<size_t>(i)] = panel.OptionSelected(i);
  }
  const ApplyOutcome outcome = RunApplyRoad(request, sources, panel, elevation);
  if (!outcome.message.empty()) panel.ShowMessage(outcome.message);
  // Comes after ShowMessage because EndProgram ends the program at once; kLocked ends it too.
  if (outcome.end != ApplyOutcome::End::kNotFound) panel.EndProgram();
}

}  // namespace veltrask::apply
