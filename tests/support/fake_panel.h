// The window as the apply road's tests see it: scripted dialogs, the one
// selected option (-1 for none), and what the window does with the road's
// outcome (RunLikeTheWindow): the hidden label's caption (the platforms folder
// the road found), the message shown, and whether the program was ended.
#pragma once

#include <string>

#include "apply/apply_road.h"
#include "tests/support/scripted_dialogs.h"

namespace veltrask::testing {

class FakePanel : public ScriptedDialogs<apply::Dialogs> {
 public:
  std::string caption = "hidden";
  int selected = -1;
  bool ended = false;
  bool can_ask = true;  // false: the road is given no dialogs, as a caller without a window
};

// The road with the panel's selection and dialogs, and the outcome shown as
// the window shows it (ui/skin_panel.cpp: SkinPanel::Apply).
inline void RunLikeTheWindow(FakePanel& panel, locate::LocatorSources& sources,
                             apply::Elevation& elevation = apply::NoElevation::Instance()) {
  apply::ApplyRequest request;
  if (panel.selected >= 0) request.selection[static_cast<size_t>(panel.selected)] = true;
  const apply::ApplyOutcome outcome = apply::RunApplyRoad(request, sources, panel.can_ask ? &panel : nullptr, elevation);
  if (!outcome.platforms_dir.empty()) panel.caption = outcome.platforms_dir;
  if (!outcome.message.empty()) panel.ShowMessage(outcome.message);
  using End = apply::ApplyOutcome::End;
  if (outcome.end == End::kSwapped || outcome.end == End::kRestarted) panel.ended = true;
}

}  // namespace veltrask::testing
