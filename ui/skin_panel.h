// SkinPanel and WndMain: the skinned window's behaviour, as handlers of the
// toolkit's notifications. The toolkit calls them; they act through Forms.
#pragma once

#include <cstdint>

#include "apply/apply_command.h"
#include "locate/game_locator.h"
#include "apply/elevation.h"
#include "ui/forms.h"
#include "ui/frm_drag.h"

namespace veltrask::ui {

// Shown when Apply is clicked with no scene selected; the window stays open.
constexpr const char* kSelectFirstMessage = "Please select a menu background first.";

class SkinPanel : public apply::ApplyPanel {
 public:
  // `sources` is where Apply looks for the game (locate::LocateGame); it must
  // outlive the panel. `elevation`: whether Apply may offer a restart as
  // administrator when the game's folder refuses the write (RunApplyCommand).
  SkinPanel(Forms& forms, WindowMover& window, locate::LocatorSources& sources,
            apply::Elevation& elevation = apply::NoElevation::Instance());

  // Panel notifications, in the order the toolkit raises them at start-up.
  void OnInitialize();  // shows the three resting pictures
  void OnResize();      // gives the panel the size of bg

  // A pointer move over a shown control, with the mouse-button bits held.
  void OnMouseMove(ControlId control, std::int16_t buttons);
  // A click on a control.
  void OnClick(ControlId control);

  // ApplyPanel, for the apply command. The platforms folder goes into the
  // caption of buffer_lbl.
  void PlatformsFolderFound(const std::string& platforms_dir) override;
  bool OptionSelected(int index) override;
  void ShowMessage(const std::string& text) override;
  locate::Reply AskYesNo(const std::string& text) override;
  locate::Reply PickFolder(const std::string& start, std::string* folder) override;
  locate::Reply ChooseLine(const std::string& text, const std::vector<std::string>& lines,
                         int* index) override;
  void EndProgram() override;

 private:
  void ShowResting();
  void Apply();

  Forms& forms_;
  WindowMover& window_;
  locate::LocatorSources& sources_;
  apply::Elevation& elevation_;
};

// WndMain's Load: the window takes the panel's size and the panel moves to the
// window's top-left corner.
void WndMainLoad(Forms& forms);

}  // namespace veltrask::ui
