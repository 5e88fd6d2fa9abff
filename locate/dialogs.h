// The questions the apply command may put to the user, and its messages.
//
// Abstract so that the window (modal boxes), a command line (which cannot ask
// and says what it would have asked) and tests can answer them.
#pragma once

#include <string>
#include <vector>

namespace veltrask::locate {

// How a question ended.
enum class Reply {
  kAccepted,  // Yes; a folder was chosen; a line was chosen
  kDeclined,  // No; Cancel; the dialog was closed without a choice
  kNotAsked,  // the caller cannot ask (no window): nothing was shown
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Shows a modal message box: the text, an OK button only, no icon, the
  // application's title. Returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // A modal box like ShowMessage's with the buttons Yes and No: kAccepted for
  // Yes, kDeclined for No (or the box closed another way), kNotAsked when the
  // caller cannot ask.
  virtual Reply AskYesNo(const std::string& text) = 0;

  // The platform's own folder picker, opened at `start` (a folder in this
  // platform's own form: "C:\Games\X" on Windows, "/home/u/Games" on Linux),
  // or at the nearest folder above it that exists; where none does (or
  // `start` is empty), at the system drive's root on Windows ("C:\") and at
  // the home folder on Linux, never at a place the picker last used.
  // `places`: folders of the disk where the game may be (Linux: the Wine
  // prefixes the search knows, ~/Games), which the picker offers as
  // shortcuts beside its own places, in this order, those that exist; hidden
  // folders are shown. A picker with no such places ignores them.
  // kAccepted stores the chosen folder, in the same form, in *folder;
  // otherwise *folder is left as it is.
  virtual Reply PickFolder(const std::string& start, const std::vector<std::string>& places,
                           std::string* folder) = 0;

  // A modal dialog like ShowMessage's with the text above the lines (at least
  // one), the first preselected, and the buttons OK and Cancel. kAccepted
  // stores the index of the chosen line in *index; otherwise *index is left as
  // it is.
  virtual Reply ChooseLine(const std::string& text, const std::vector<std::string>& lines,
                           int* index) = 0;
};

}  // namespace veltrask::locate
