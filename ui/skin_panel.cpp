/*
 * Turns the toolkit's start-up calls, pointer events and keys into changes made through Forms, and
 * runs the apply work. Pointer events are hit-tested, or sent to the control kept in held_, and
 * end in OnMouseMove or OnClick; keys are first reduced to a KeyAction. A click on the apply
 * picture and its keys meet in Apply, which hands the panel itself to RunApplyRoad as its dialogs.
 * While that runs, busy_ is set, and each box the road opens lifts it for as long as the box is
 * up.
 */
#include "ui/skin_panel.h"

#include <algorithm>

#include "base/path.h"
#include "messages/window.h"

namespace veltrask::ui {

KeyAction ActionForKey(Key key, KeyModifiers modifiers) {
  // Tested before the switch, because Ctrl+Alt+A would otherwise reach the kLetterA case and
  // apply.
  if (modifiers.ctrl) return KeyAction::kNone;
  switch (key) {
    case Key::kEnter:
      return modifiers.alt ? KeyAction::kNone : KeyAction::kApply;
    case Key::kLetterA:
      return modifiers.alt ? KeyAction::kApply : KeyAction::kNone;
    case Key::kTab:
      if (modifiers.alt) return KeyAction::kNone;
      return modifiers.shift ? KeyAction::kFocusPrevious : KeyAction::kFocusNext;
    case Key::kDown:
    case Key::kRight:
      return modifiers.alt ? KeyAction::kNone : KeyAction::kSelectNext;
    case Key::kUp:
    case Key::kLeft:
      return modifiers.alt ? KeyAction::kNone : KeyAction::kSelectPrevious;
    case Key::kOther:
      break;
  }
  return KeyAction::kNone;
}

namespace {

// Looks at the key alone, not its modifiers: Ctrl+Tab maps to kNone, yet OnKey still reports it as
// taken.
bool MovesTheFocus(Key key) {
  return key == Key::kTab || key == Key::kUp || key == Key::kDown || key == Key::kLeft ||
         key == Key::kRight;
}

}  // namespace

// Shows a box with the usual pointer while Apply is busy, and the busy one
// again once the box is closed.
class SkinPanel::Idle {
 public:
  // Remembers the state it found, so a box shown outside Apply never turns the busy pointer on,
  // and of two nested Idles only the outer one restores it.
  explicit Idle(SkinPanel& panel) : panel_(panel), was_busy_(panel.busy_) {
    if (was_busy_) panel_.SetBusy(false);
  }
  ~Idle() {
    if (was_busy_) panel_.SetBusy(true);
  }
  Idle(const Idle&) = delete;
  Idle& operator=(const Idle&) = delete;

 private:
  SkinPanel& panel_;
  bool was_busy_;
};

SkinPanel::SkinPanel(Forms& forms, WindowMover& window, locate::LocatorSources& sources,
                     apply::Elevation& elevation)
    : forms_(forms), window_(window), sources_(sources), elevation_(elevation) {}

void SkinPanel::Start() {
  OnInitialize();
  OnResize();
  WndMainLoad(forms_);
  forms_.FocusControl(FocusStops().front(), FocusBy::kProgram);
}

// Initialize shows the resting pictures in the order apply, minimize, closeb; a
// move over bg (ShowResting) in the order apply, closeb, minimize. A toolkit
// that paints on each assignment shows the two orders, so each keeps its own.
void SkinPanel::OnInitialize() {
  forms_.SetPicture(kApply, forms_.PictureOf(kApplyDef));
  forms_.SetPicture(kMinimize, forms_.PictureOf(kMinimizeDef));
  forms_.SetPicture(kCloseb, forms_.PictureOf(kCloseDef));
}

void SkinPanel::OnResize() {
  forms_.SetPanelWidth(forms_.ControlWidth(kBg));
  forms_.SetPanelHeight(forms_.ControlHeight(kBg));
}

void SkinPanel::ShowResting() {
  forms_.SetPicture(kApply, forms_.PictureOf(kApplyDef));
  forms_.SetPicture(kCloseb, forms_.PictureOf(kCloseDef));
  forms_.SetPicture(kMinimize, forms_.PictureOf(kMinimizeDef));
}

// A hover changes just the picture under the pointer; the resting pictures come back through a
// move over bg.
void SkinPanel::OnMouseMove(ControlId control, std::int16_t buttons) {
  switch (control) {
    case kApply:
      forms_.SetPicture(kApply, forms_.PictureOf(kApplyOn));
      break;
    case kCloseb:
      forms_.SetPicture(kCloseb, forms_.PictureOf(kCloseOn));
      break;
    case kMinimize:
      forms_.SetPicture(kMinimize, forms_.PictureOf(kMinimizeOn));
      break;
    case kBg:
      ShowResting();
      // Passes drag_ and not window_, so that a release of the capture goes through ReleasePointer
      // and clears held_ as well.
      StartWindowDrag(buttons, drag_);
      break;
    default:
      break;
  }
}

void SkinPanel::OnClick(ControlId control) {
  switch (control) {
    case kApply:
      Apply();
      break;
    case kCloseb:
      forms_.EndProgram();
      break;
    case kMinimize:
      forms_.MinimizeWindow();
      break;
    default:
      break;
  }
}

bool SkinPanel::OnKey(Key key, KeyModifiers modifiers) {
  const KeyAction action = ActionForKey(key, modifiers);
  switch (action) {
    case KeyAction::kApply:
      Apply();
      return true;
    case KeyAction::kFocusNext:
    case KeyAction::kFocusPrevious:
    case KeyAction::kSelectNext:
    case KeyAction::kSelectPrevious: {
      const bool forward = action == KeyAction::kFocusNext || action == KeyAction::kSelectNext;
      const std::optional<ControlId> from = forms_.FocusedControl();
      // kControlCount is no control's id, so it can stand for "nothing has the focus".
      const ControlId to = NextFocusStop(from ? *from : kControlCount, forward);
      forms_.FocusControl(to, FocusBy::kKeyboard);
      if (action == KeyAction::kSelectNext || action == KeyAction::kSelectPrevious) {
        forms_.SelectOption(to);
      }
      return true;
    }
    case KeyAction::kNone:
      break;
  }
  // Reached when the key has no action: Ctrl+Down gives true and is swallowed, Space gives false
  // and stays with the toolkit.
  return MovesTheFocus(key);
}

void SkinPanel::SetBusy(bool busy) {
  busy_ = busy;
  forms_.SetBusy(busy);
}

void SkinPanel::OnPointerMove(int x, int y, std::int16_t buttons) {
  if (buttons == 0) held_ = -1;  // the release went where the panel did not see it
  // With the button pressed on apply and the pointer dragged over bg, the move still goes to
  // apply, so no window drag starts.
  const int control = held_ >= 0 ? held_ : HitTest(x, y);
  if (control >= 0) OnMouseMove(static_cast<ControlId>(control), buttons);
}

void SkinPanel::OnPointerDown(int x, int y, std::int16_t button, std::int16_t buttons) {
  // Left down on apply, then right down: the second call leaves held_ at apply, so releasing left
  // there is still a click, even with right held.
  if (buttons != button) return;  // another button is held: the press began with it
  held_ = HitTest(x, y);
}

void SkinPanel::OnPointerUp(int x, int y, std::int16_t button, std::int16_t buttons) {
  // Copied first, since ReleasePointer sets held_ to -1 and OnClick needs the control afterwards.
  const int held = held_;
  const bool click = button == kLeftButton && held >= 0 && HitTest(x, y) == held;
  if (buttons == 0) ReleasePointer();
  if (click) OnClick(static_cast<ControlId>(held));
}

void SkinPanel::OnPointerLost() { held_ = -1; }

void SkinPanel::ReleasePointer() {
  // Cleared before the capture goes, so an OnPointerLost raised during that call finds the press
  // already over.
  held_ = -1;
  window_.ReleaseCapture();
}

int SkinPanel::HitTest(int x, int y) {
  return ControlAt(x, y, [this](ControlId c) { return forms_.PictureSize(c); });
}

swap::Selection SkinPanel::Selection() {
  swap::Selection selection{};
  for (int i = 0; i < game::kSceneCount; ++i) {
    selection[static_cast<size_t>(i)] = forms_.OptionSelected(OptionControl(i));
  }
  return selection;
}

void SkinPanel::Apply() {
  apply::ApplyRequest request;
  // A copy: the check below and the road work from the same selection.
  request.selection = Selection();
  request.lock_patience = lock_patience;
  if (std::find(request.selection.begin(), request.selection.end(), true) ==
      request.selection.end()) {
    // Goes straight to Forms, as busy_ is not set yet and there is nothing to lift.
    forms_.ShowMessage(messages::kSelectFirstMessage);
    return;
  }
  SetBusy(true);
  const apply::ApplyOutcome outcome = apply::RunApplyRoad(request, sources_, this, elevation_);
  // The caption gets the full path, without the "~" of the boxes. When no folder was found, the
  // earlier caption stays.
  if (!outcome.platforms_dir.empty()) forms_.SetCaption(kBufferLbl, outcome.platforms_dir);
  // The panel's own ShowMessage, which lifts the busy pointer; it comes before EndProgram so that
  // the message is seen first.
  if (!outcome.message.empty()) ShowMessage(outcome.message);
  // The program ends once the road has done its work: the swap ran, or the
  // restart as administrator took it over. Where nothing ran (the game not
  // found, another run holding the folder) the window stays for another try.
  using End = apply::ApplyOutcome::End;
  if (outcome.end == End::kSwapped || outcome.end == End::kRestarted) forms_.EndProgram();
  SetBusy(false);
}

void SkinPanel::ShowMessage(const std::string& text) {
  const Idle idle(*this);
  forms_.ShowMessage(TildeInText(text, sources_.home));
}

apply::Reply SkinPanel::AskYesNo(const std::string& text) {
  const Idle idle(*this);
  return forms_.AskYesNo(TildeInText(text, sources_.home)) ? apply::Reply::kAccepted
                                                          : apply::Reply::kDeclined;
}

// The paths go to the picker unshortened, unlike the texts of the other boxes, because they are
// folders to open and not words to read. When declined, *folder is left untouched.
apply::Reply SkinPanel::PickFolder(const std::string& start,
                                   const std::vector<std::string>& places, std::string* folder) {
  const Idle idle(*this);
  std::optional<std::string> chosen = forms_.PickFolder(start, places);
  if (!chosen) return apply::Reply::kDeclined;
  *folder = std::move(*chosen);
  return apply::Reply::kAccepted;
}

apply::Reply SkinPanel::ChooseLine(const std::string& text,
                                   const std::vector<messages::ChoiceLine>& lines, int* index) {
  const Idle idle(*this);
  std::vector<messages::ChoiceLine> shown;
  for (const messages::ChoiceLine& line : lines) {
    // One shown line for each given line, in the same order, so the chosen index also fits the
    // caller's `lines`; only the displayed text is shortened.
    shown.push_back({TildeInText(line.source, sources_.home), TildeInText(line.folder, sources_.home)});
  }
  const std::optional<int> chosen = forms_.ChooseLine(TildeInText(text, sources_.home), shown);
  if (!chosen) return apply::Reply::kDeclined;
  *index = *chosen;
  return apply::Reply::kAccepted;
}

// Reads the panel's extent, so it must follow OnResize; called earlier, it would size the window
// from the panel's previous size.
void WndMainLoad(Forms& forms) {
  forms.SetWindowWidth(forms.PanelExtentWidth());
  forms.SetWindowHeight(forms.PanelExtentHeight());
  forms.SetPanelLeft(0);
  forms.SetPanelTop(0);
}

}  // namespace veltrask::ui
