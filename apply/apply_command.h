// The apply command: the window's Apply on the apply road (apply/apply_road.h)
// with the window's option buttons and dialogs, then the closing message and,
// once the road has written or handed the job on, the end of the program.
#pragma once

#include <string>

#include "apply/apply_road.h"
#include "apply/elevation.h"
#include "locate/game_locator.h"

namespace veltrask::apply {

// What the command uses of the window: its dialogs (which ask), the six option
// buttons and the end of the program. The platforms folder that the road
// reports goes into the caption of the hidden label buffer_lbl ("hidden"
// until then).
class ApplyPanel : public RoadFront {
 public:
  bool Asks() final { return true; }

  // Whether option button `index` (0 for Option1 ... 5 for Option6) is selected.
  virtual bool OptionSelected(int index) = 0;

  // Ends the program at once; no closing handler runs. A test panel may return.
  virtual void EndProgram() = 0;
};

// Runs the road (RunApplyRoad) with the panel's selected option buttons, its
// dialogs and `elevation`, and shows the outcome's message, if it has one.
// Then it ends the program where the swap ran (done or not) or the restart as
// administrator started; where the game was not found (the player said No or
// cancelled, or was told why), it returns with nothing written, and the
// window stays for another try.
void RunApplyCommand(ApplyPanel& panel, locate::LocatorSources& sources,
                     Elevation& elevation = NoElevation::Instance());

}  // namespace veltrask::apply
