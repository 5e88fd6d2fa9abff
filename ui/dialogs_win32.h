// The window's dialogs on Win32, each modal to `owner` (nullptr: to none),
// titled kWindowTitle like the window and without an icon. What each shows
// and answers is what ui::Forms says of ShowMessage, AskYesNo, PickFolder and
// ChooseLine.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "messages/not_found.h"
#include "messages/window.h"

namespace veltrask::ui {

// MessageBoxW with OK.
void ShowMessageBox(HWND owner, const std::string& text);

// MessageBoxW with Yes and No: true for Yes.
bool AskYesNoBox(HWND owner, const std::string& text);

// IFileOpenDialog picking folders, titled messages::kPickFolderTitle.
std::optional<std::string> PickFolderDialog(HWND owner, const std::string& start);

// A dialog built in memory: the text, a list box with the lines, OK, Cancel.
std::optional<int> ChooseLineDialog(HWND owner, const std::string& text,
                                    const std::vector<messages::ChoiceLine>& lines);

}  // namespace veltrask::ui
