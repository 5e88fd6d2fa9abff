// SkinPanel and WndMain: the skinned window's behaviour, as handlers of the
// toolkit's notifications and of its pointer input. The toolkit calls them;
// they act through Forms.
#pragma once

#include <chrono>
#include <cstdint>

#include "apply/apply_road.h"
#include "apply/dialogs.h"
#include "apply/elevation.h"
#include "locate/game_locator.h"
#include "swap/scene_swap.h"
#include "ui/forms.h"
#include "ui/frm_drag.h"

namespace veltrask::ui {

// A key as the toolkits tell it to the panel: only those that may mean
// something to it are told apart.
enum class Key {
  kEnter,    // Return, or Enter on the keypad
  kLetterA,  // the letter key A (either case)
  kTab,      // Tab; with Shift, what some toolkits call Backtab
  kUp,       // the arrow keys, those of the keypad too
  kDown,
  kLeft,
  kRight,
  kOther,
};

// The modifier keys held with a key.
struct KeyModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};

// What a key does in the window, the same on every toolkit, as a Windows
// dialog does with option buttons that are each a tab stop
// (BS_AUTORADIOBUTTON | WS_TABSTOP, one group):
// - Enter, and Alt+A (the letter the Apply picture underlines), apply the
//   selected option as a click on the picture does; Shift makes no
//   difference. Alt+Enter, and Ctrl with either (AltGr is Ctrl+Alt on many
//   keyboards), do nothing.
// - Tab moves the keyboard focus to the next option button in tab order,
//   Shift+Tab to the one before, wrapping at both ends, whichever option is
//   selected; neither selects.
// - Down and Right move the focus to the next option button, Up and Left to
//   the one before, wrapping too, and select the one they move to; Shift
//   makes no difference. With Ctrl or Alt, Tab and the arrow keys do nothing.
// - Every other key does nothing here: Space is the option buttons' own (it
//   selects the focused one).
enum class KeyAction { kNone, kApply, kFocusNext, kFocusPrevious, kSelectNext, kSelectPrevious };
KeyAction ActionForKey(Key key, KeyModifiers modifiers);

class SkinPanel : public apply::Dialogs {
 public:
  // `sources` is where Apply looks for the game (apply::RunApplyRoad); it must
  // outlive the panel. `elevation`: whether Apply may offer a restart as
  // administrator when the game's folder refuses the write.
  SkinPanel(Forms& forms, WindowMover& window, locate::LocatorSources& sources,
            apply::Elevation& elevation = apply::NoElevation::Instance());

  // How long Apply waits for another run's hold on the game's folder (tests
  // shorten it).
  std::chrono::milliseconds lock_patience = files::kLockPatience;

  // The window's start-up, once its controls are built: the panel's
  // Initialize, its Resize, the window's Load (WndMainLoad), then the keyboard
  // focus to the first focus stop.
  void Start();

  // Panel notifications, in the order the toolkit raises them at start-up.
  void OnInitialize();  // shows the three resting pictures
  void OnResize();      // gives the panel the size of bg

  // A pointer move over a shown control, with the mouse-button bits held.
  void OnMouseMove(ControlId control, std::int16_t buttons);
  // A click on a control.
  void OnClick(ControlId control);

  // A key pressed while the window has the keyboard focus (not a dialog of
  // it). Acts as ActionForKey says: a move of the focus goes from the option
  // button that has it (Forms::FocusedControl; from none, Tab and the arrows
  // forward go to the first, back to the last) and shows the focus from then
  // on (FocusBy::kKeyboard). True when the toolkit must give the key to no
  // control: it did something, or it is Tab or an arrow key, which the
  // window keeps for itself with every modifier, so that no toolkit's own
  // handling of them runs.
  bool OnKey(Key key, KeyModifiers modifiers);

  // Pointer input as the toolkit receives it, on the panel and on the option
  // buttons' own windows alike, at (x, y) in panel pixels. `buttons`: the
  // mouse-button bits held after the event; `button`: the one pressed or
  // released.
  //
  // The first button pressed gives the pointer to the control under it: while
  // any button is held, every move goes to that control (as windowless controls
  // keep the pointer: a drag that starts on a label never reaches bg);
  // otherwise a move goes to the control under the pointer (HitTest), and none
  // outside every control. A click is a release of the left button over the
  // control the press began on. When the last button is released, the panel
  // lets the pointer go (WindowMover::ReleaseCapture) before the click runs,
  // which may open a modal message box. A press that started a window drag is
  // no click: the drag releases the pointer.
  void OnPointerMove(int x, int y, std::int16_t buttons);
  void OnPointerDown(int x, int y, std::int16_t button, std::int16_t buttons);
  void OnPointerUp(int x, int y, std::int16_t button, std::int16_t buttons);
  // The toolkit took the pointer from the panel (Windows: WM_CAPTURECHANGED):
  // the press is over, and its release will be no click.
  void OnPointerLost();

  // The control that takes the pointer at (x, y), panel pixels: ControlAt with
  // the pictures shown now; -1 for none.
  int HitTest(int x, int y);

  // The option buttons' selection, entry 1 first, read once.
  swap::Selection Selection();

  // apply::Dialogs, for the road: modal boxes through Forms. The texts of the
  // messages and questions, and the chooser's folders, are shown with the
  // home folder of `sources` (Linux) as "~" (TildeInText).
  void ShowMessage(const std::string& text) override;
  apply::Reply AskYesNo(const std::string& text) override;
  apply::Reply PickFolder(const std::string& start, const std::vector<std::string>& places,
                          std::string* folder) override;
  apply::Reply ChooseLine(const std::string& text, const std::vector<messages::ChoiceLine>& lines,
                          int* index) override;

 private:
  // The window's mover as a drag on bg uses it: releasing the capture ends the
  // press, so the release that ends the drag is no click.
  class Drag final : public WindowMover {
   public:
    explicit Drag(SkinPanel& panel) : panel_(panel) {}
    void ReleaseCapture() override { panel_.ReleasePointer(); }
    void MoveWithPointer() override { panel_.window_.MoveWithPointer(); }

   private:
    SkinPanel& panel_;
  };

  // While Apply works, the pointer shows it (Forms::SetBusy): from the start
  // until the first box, between boxes, and until Apply returns. Each box is
  // shown with the pointer as usual.
  class Idle;

  void ShowResting();
  // Apply: with a scene selected, the road with the selection, the window's
  // dialogs and `elevation`; buffer_lbl's caption takes the platforms folder
  // the road found, the road's message is shown, and the program ends where
  // the swap ran (done or not) or the restart as administrator started. Where
  // the game was not found, or another run held the game's folder all the
  // time the road waited for it, nothing was written and the window stays for
  // another try. With none selected, kSelectFirstMessage.
  void Apply();
  void ReleasePointer();  // the press is over; the toolkit lets the pointer go
  void SetBusy(bool busy);  // busy_ and Forms::SetBusy

  Forms& forms_;
  WindowMover& window_;
  locate::LocatorSources& sources_;
  apply::Elevation& elevation_;
  Drag drag_{*this};
  int held_ = -1;  // the control the held buttons' first press began on, or -1
  bool busy_ = false;  // Apply is at work and the pointer says so
};

// WndMain's Load: the window takes the panel's size and the panel moves to the
// window's top-left corner.
void WndMainLoad(Forms& forms);

}  // namespace veltrask::ui
