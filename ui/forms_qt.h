// The skinned window on Qt 6 Widgets, for the Linux tool.
//
// A frameless top-level widget holding one panel widget. The panel is the
// toolkit the portable SkinPanel acts through (ui::Forms and ui::WindowMover,
// in forms_qt.cpp): it paints what ui::PaintPanel says, holds the six option
// buttons as child widgets, and passes its pointer events and theirs on to
// SkinPanel. The dialogs are ui/dialogs_qt.h's.
#pragma once

#include <QWidget>

#include <string>

#include "locate/game_locator.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {

class QtPanel;

class SkinWindow : public QWidget {
 public:
  // How the window tells and asks the user something and how it ends the
  // program. An empty function means the real thing: the dialogs of
  // ui/dialogs_qt.h, and the end of the process at once (std::_Exit after
  // flushing stdio: no closing handler, no static destructor, no return into
  // the event loop). Tests record and answer instead; the answers mean what
  // ui::Forms says.
  using Outlets = ui::Outlets;

  // Builds the window and runs its start-up (SkinPanel::Start: the panel's
  // Initialize, its Resize (the panel takes bg's size), the window's Load (the
  // window takes the panel's size, the panel moves to the top-left corner),
  // the focus to Option1); then centres the window on its screen. The caller
  // shows it. `sources` is where Apply looks for the game and must outlive the
  // window.
  SkinWindow(locate::LocatorSources& sources, Outlets outlets = {});

  // The panel: the window's only child, which takes the pointer.
  QWidget* panel() const;

  // The file name (as in assets/) of the picture a picture control shows;
  // empty when it shows none.
  std::string PictureShown(ControlId control) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QtPanel* panel_;  // owned by Qt as a child
};

}  // namespace veltrask::ui
