// What the skinned window needs of a forms toolkit. Abstract so that the window's
// behaviour is the same code on every platform and a fake toolkit can test it.
//
// All sizes and positions are twips. Everything is called on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout.h"

namespace veltrask::ui {

// A picture as the toolkit holds it; 0 is no picture. Only compared and passed
// back to the toolkit.
using Picture = std::uintptr_t;

// Who moves the keyboard focus (Forms::FocusControl).
enum class FocusBy {
  kProgram,   // the window itself, at start-up
  kKeyboard,  // the player, with Tab or an arrow key
};

// The folder picker's title.
constexpr const char* kPickFolderTitle = "Choose the game's folder";

class Forms {
 public:
  virtual ~Forms() = default;

  // The picture a picture control shows or holds (0 for none), and assigning one:
  // the control shows it at once at the picture's own size (stretched for a
  // control that stretches).
  virtual Picture PictureOf(ControlId control) = 0;
  virtual void SetPicture(ControlId control, Picture picture) = 0;

  // The size in pixels of the picture a picture control shows; nullopt when it
  // shows none, and for every other control.
  virtual std::optional<PixelSize> PictureSize(ControlId control) = 0;

  // The size of a control: its drawn box (DrawnBox), so a picture control that
  // does not stretch has its picture's size.
  int ControlWidth(ControlId control);
  int ControlHeight(ControlId control);

  // The panel's own size. Setting a size that differs from the present one
  // raises the panel's Resize notification before it returns; setting the size
  // it has raises none.
  virtual void SetPanelWidth(int twips) = 0;
  virtual void SetPanelHeight(int twips) = 0;

  // The panel's extent and position as the window keeps them.
  virtual int PanelExtentWidth() = 0;
  virtual int PanelExtentHeight() = 0;
  virtual void SetPanelLeft(int twips) = 0;
  virtual void SetPanelTop(int twips) = 0;

  // The window's outer size (it has no border, so also its client size), and
  // its minimised state.
  virtual void SetWindowWidth(int twips) = 0;
  virtual void SetWindowHeight(int twips) = 0;
  virtual void MinimizeWindow() = 0;

  // The caption of a label, and whether an option button is selected.
  virtual std::string Caption(ControlId control) = 0;
  virtual void SetCaption(ControlId control, const std::string& text) = 0;
  virtual bool OptionSelected(ControlId control) = 0;

  // The option button that has the keyboard focus; nullopt when none has.
  virtual std::optional<ControlId> FocusedControl() = 0;

  // Gives an option button the keyboard focus; it does not select it. A window
  // not shown yet gives it the focus when it is shown. The focused option
  // button shows its focus frame only once the focus has been moved by the
  // keyboard (FocusBy::kKeyboard), as Windows hides keyboard cues until then
  // (UISF_HIDEFOCUS); from then on it always does, also after a click.
  virtual void FocusControl(ControlId control, FocusBy by) = 0;

  // Selects an option button and clears the others, as a click on it does.
  virtual void SelectOption(ControlId control) = 0;

  // Whether the pointer shows that the program is at work (the platform's
  // wait cursor) over the window, from now until it is set back to false.
  // Shown at once, even while the program does not return to the toolkit's
  // event loop.
  virtual void SetBusy(bool busy) = 0;

  // A modal message box with the text, an OK button only, no icon and the
  // window's title; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // A modal box like ShowMessage's with Yes and No in place of OK: true for
  // Yes, false for No or the box closed another way.
  virtual bool AskYesNo(const std::string& text) = 0;

  // The platform's own folder picker (Windows: IFileOpenDialog picking folders;
  // Linux: Qt's QFileDialog), titled kPickFolderTitle, opened where
  // locate::Dialogs::PickFolder says (PickerStartFolder), offering `places`
  // as it says (Linux: in the side bar; Windows has none to offer). The
  // chosen folder in the platform's form, or nullopt for Cancel.
  virtual std::optional<std::string> PickFolder(const std::string& start,
                                                const std::vector<std::string>& places) = 0;

  // A modal dialog like ShowMessage's: the text, below it the lines (at least
  // one) to choose from, the first preselected, then OK and Cancel. The index
  // of the chosen line, or nullopt for Cancel.
  virtual std::optional<int> ChooseLine(const std::string& text,
                                        const std::vector<std::string>& lines) = 0;

  // Ends the program at once: no closing handler runs. A test toolkit may return.
  virtual void EndProgram() = 0;
};

// How a window shows a message, asks, picks a folder, chooses a line and ends
// the program (Forms' ShowMessage to EndProgram, whose answers they give). An
// empty function means the toolkit's own; tests record and answer instead.
struct Outlets {
  std::function<void(const std::string& text)> show_message;
  std::function<bool(const std::string& text)> ask_yes_no;
  std::function<std::optional<std::string>(const std::string& start,
                                           const std::vector<std::string>& places)>
      pick_folder;
  std::function<std::optional<int>(const std::string& text,
                                   const std::vector<std::string>& lines)>
      choose_line;
  std::function<void()> end_program;
};

// Forms whose messages, questions and end go to Outlets: those chosen (a
// test's), and where one is empty the toolkit's own.
class OutletForms : public Forms {
 public:
  void ShowMessage(const std::string& text) final { outlets_.show_message(text); }
  bool AskYesNo(const std::string& text) final { return outlets_.ask_yes_no(text); }
  std::optional<std::string> PickFolder(const std::string& start,
                                        const std::vector<std::string>& places) final {
    return outlets_.pick_folder(start, places);
  }
  std::optional<int> ChooseLine(const std::string& text,
                                const std::vector<std::string>& lines) final {
    return outlets_.choose_line(text, lines);
  }
  void EndProgram() final { outlets_.end_program(); }

 protected:
  OutletForms(Outlets chosen, Outlets toolkit);

 private:
  Outlets outlets_;  // none empty
};

}  // namespace veltrask::ui
