// The window's dialogs on Qt 6 Widgets, each modal to `parent`, titled
// kWindowTitle like the window, without an icon and without icons on their
// buttons (some styles put them there). What each shows and answers is what
// ui::Forms says of ShowMessage, AskYesNo, PickFolder and ChooseLine.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace veltrask::ui {

// A QMessageBox with OK.
void ShowMessageBox(QWidget* parent, const std::string& text);

// A QMessageBox with Yes (the default) and No (Esc): true for Yes.
bool AskYesNoBox(QWidget* parent, const std::string& text);

// Qt's own QFileDialog picking a folder (never the desktop's, which would
// not offer `places`), titled kPickFolderTitle, showing hidden folders, with
// `places` (those that are folders) after the computer and the home folder
// in its side bar.
std::optional<std::string> PickFolderDialog(QWidget* parent, const std::string& start,
                                            const std::vector<std::string>& places);

// The message box's look: the text as a label, the lines as a list (the first
// selected), OK (the default button: Enter takes the selected line; a double
// click on a line too) and Cancel.
std::optional<int> ChooseLineDialog(QWidget* parent, const std::string& text,
                                    const std::vector<std::string>& lines);

}  // namespace veltrask::ui
