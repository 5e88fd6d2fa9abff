#include "ui/dialogs_win32.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "base/wide_win32.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {

void ShowMessageBox(HWND owner, const std::string& text) {
  MessageBoxW(owner, Wide(text).c_str(), Wide(kWindowTitle).c_str(), MB_OK);
}

bool AskYesNoBox(HWND owner, const std::string& text) {
  return MessageBoxW(owner, Wide(text).c_str(), Wide(kWindowTitle).c_str(), MB_YESNO) == IDYES;
}

// IFileOpenDialog with FOS_PICKFOLDERS: the system's own folder picker. It is
// a COM object, so COM is started for the call when the thread has not started
// it (S_FALSE: it had; both are undone by one CoUninitialize).
std::optional<std::string> PickFolderDialog(HWND owner, const std::string& start) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::string> chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(Wide(kPickFolderTitle).c_str());
    IShellItem* folder = nullptr;
    if (!start.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(Wide(start).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
    IShellItem* result = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = Narrow(path);
        CoTaskMemFree(path);
      }
      result->Release();
    }
    dialog->Release();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

// The choice among lines: a dialog built in memory (a DLGTEMPLATE, so it
// needs no resource), titled like the message boxes and without an icon: the
// text, a list box with the lines (the first selected, the keyboard focus in
// it), OK (the default button; a double click on a line too) and Cancel.
namespace {

constexpr WORD kChoiceList = 100;

struct Choice {
  const std::vector<std::wstring>* lines;
  int chosen = -1;
};

INT_PTR CALLBACK ChoiceProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  Choice* choice = reinterpret_cast<Choice*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      choice = reinterpret_cast<Choice*>(lparam);
      HWND list = GetDlgItem(dialog, kChoiceList);
      for (const std::wstring& line : *choice->lines) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      }
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      SetFocus(list);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wparam);
      const bool picked = id == IDOK || (id == kChoiceList && HIWORD(wparam) == LBN_DBLCLK);
      if (picked) {
        choice->chosen =
            static_cast<int>(SendDlgItemMessageW(dialog, kChoiceList, LB_GETCURSEL, 0, 0));
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Appends to a dialog template: WORDs, a text (with its zero), alignment.
struct TemplateWriter {
  std::vector<WORD> words;
  void Word(WORD w) { words.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignDword() {
    if (words.size() % 2) Word(0);
  }
  // One control (DLGITEMTEMPLATE): a predefined class by its atom.
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
            const std::wstring& text) {
    AlignDword();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);  // extended style
    for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
    Word(id);
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
  }
};

}  // namespace

std::optional<int> ChooseLineDialog(HWND owner, const std::string& text,
                                    const std::vector<std::string>& lines) {
  std::vector<std::wstring> wide_lines;
  for (const std::string& line : lines) wide_lines.push_back(Wide(line));
  constexpr WORD kButton = 0x0080, kStatic = 0x0082, kListBox = 0x0083;  // class atoms
  const short rows = static_cast<short>(std::min<size_t>(std::max<size_t>(lines.size(), 2), 8));
  const short list_height = static_cast<short>(rows * 10 + 4);
  const short buttons_y = static_cast<short>(34 + list_height + 7);

  TemplateWriter t;
  t.Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);  // extended style
  t.Word(4);   // controls
  for (short v : {short(0), short(0), short(320), short(buttons_y + 21)}) {
    t.Word(static_cast<WORD>(v));
  }
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(Wide(kWindowTitle));
  t.Word(8);  // point size
  t.Text(L"MS Shell Dlg");
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 306, 24, 0xFFFF, kStatic, Wide(text));
  t.Item(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP,
         7, 34, 306, list_height, kChoiceList, kListBox, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 206, buttons_y, 50, 14, IDOK, kButton, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 263, buttons_y, 50, 14, IDCANCEL, kButton, L"Cancel");

  Choice choice{&wide_lines};
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.words.data()), owner,
      ChoiceProc,
      reinterpret_cast<LPARAM>(&choice));
  if (result != IDOK || choice.chosen < 0 || choice.chosen >= static_cast<int>(lines.size())) {
    return std::nullopt;
  }
  return choice.chosen;
}

}  // namespace veltrask::ui
