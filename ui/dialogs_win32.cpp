#include "ui/dialogs_win32.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "base/shell_win32.h"
#include "base/wide_win32.h"
#include "ui/dialog_text.h"
#include "ui/dpi_win32.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {
namespace {

// The work area (the screen without the taskbar) of the monitor that `window`
// is on, or of the primary one.
RECT WorkArea(HWND window) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) {
    return info.rcWork;
  }
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// Measures pieces of text in `font` on the screen.
class TextMeasure {
 public:
  explicit TextMeasure(HFONT font) : dc_(GetDC(nullptr)) {
    if (dc_ && font) old_ = SelectObject(dc_, font);
  }
  ~TextMeasure() {
    if (!dc_) return;
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(nullptr, dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int Width(const std::wstring& text) const {
    SIZE size = {};
    if (!dc_ || !GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size)) {
      return static_cast<int>(text.size()) * 8;  // a wide guess
    }
    return size.cx;
  }
  int Width(std::string_view utf8) const { return Width(Wide(std::string(utf8))); }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// The font message boxes use, at the dots per inch of `owner`'s monitor.
HFONT MessageFont(HWND owner) {
  LOGFONTW font = {};
  if (!MessageFontAt(WindowDpi(owner), &font)) return nullptr;
  return CreateFontIndirectW(&font);
}

// MessageBoxW breaks lines at blanks only: a path wider than the box makes
// the box as wide, off a small screen. Each such run is broken after a
// separator so that no piece is wider than half the work area.
std::wstring FittedText(HWND owner, const std::string& text) {
  HFONT font = MessageFont(owner);
  std::string fitted;
  {
    const TextMeasure measure(font);
    const RECT area = WorkArea(owner);
    fitted = BreakLongRuns(text, (area.right - area.left) / 2,
                           [&](std::string_view piece) { return measure.Width(piece); }, "\n");
  }
  if (font) DeleteObject(font);
  return Wide(fitted);
}

// A Yes/No message box has no Cancel, so the dialog manager ignores Escape;
// the player means No by it. A message filter of the box's modal loop
// (IsDialogMessage calls it) turns Escape into a click on No.
LRESULT CALLBACK EscapeMeansNo(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    HWND box = GetAncestor(msg->hwnd, GA_ROOT);
    if (box && GetDlgItem(box, IDNO)) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
      return TRUE;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Keeps the folder picker inside the work area of its monitor: Windows and
// Wine size it for the dots per inch, and at 200 % on a 1280x800 screen (Wine:
// 1284 pixels wide) that is more than the screen. Done once, when the dialog
// tells its first folder: its window exists then. A COM object on the stack,
// alive for the whole Show.
class FitsWorkArea final : public IFileDialogEvents {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents)) {
      *out = static_cast<IFileDialogEvents*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
    if (!fitted_) {
      fitted_ = true;
      Fit(dialog);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                             FDE_SHAREVIOLATION_RESPONSE*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                        FDE_OVERWRITE_RESPONSE*) override {
    return S_OK;
  }

 private:
  static void Fit(IFileDialog* dialog) {
    IOleWindow* ole = nullptr;
    HWND window = nullptr;
    if (FAILED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)))) return;
    const bool got = SUCCEEDED(ole->GetWindow(&window)) && window;
    ole->Release();
    if (!got) return;
    RECT r = {};
    GetWindowRect(window, &r);
    const RECT area = WorkArea(window);
    const int w = std::min<int>(r.right - r.left, area.right - area.left);
    const int h = std::min<int>(r.bottom - r.top, area.bottom - area.top);
    const int x = std::max<int>(area.left, std::min<int>(r.left, area.right - w));
    const int y = std::max<int>(area.top, std::min<int>(r.top, area.bottom - h));
    if (x != r.left || y != r.top || w != r.right - r.left || h != r.bottom - r.top) {
      SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  bool fitted_ = false;
};

}  // namespace

void ShowMessageBox(HWND owner, const std::string& text) {
  MessageBoxW(owner, FittedText(owner, text).c_str(), Wide(kWindowTitle).c_str(), MB_OK);
}

bool AskYesNoBox(HWND owner, const std::string& text) {
  HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, EscapeMeansNo, nullptr, GetCurrentThreadId());
  const int answer =
      MessageBoxW(owner, FittedText(owner, text).c_str(), Wide(kWindowTitle).c_str(), MB_YESNO);
  if (hook) UnhookWindowsHookEx(hook);
  return answer == IDYES;
}

// IFileOpenDialog with FOS_PICKFOLDERS: the system's own folder picker. It is
// a COM object, so COM is started for the call when the thread has not started
// it (S_FALSE: it had; both are undone by one CoUninitialize).
std::optional<std::string> PickFolderDialog(HWND owner, const std::string& requested) {
  wchar_t drive[MAX_PATH] = L"C:";
  const DWORD length = GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) wcscpy(drive, L"C:");
  const std::string start = PickerStartFolder(
      requested,
      [](const std::string& folder) {
        const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      },
      Narrow(drive) + "\\");
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::string> chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(Wide(messages::kPickFolderTitle).c_str());
    // SetFolder, not SetDefaultFolder: the folder used last would win over that.
    IShellItem* folder = nullptr;
    if (!start.empty() &&
        SUCCEEDED(shell32::SHCreateItemFromParsingName(Wide(start).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
    FitsWorkArea fits;
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&fits, &cookie));
    IShellItem* result = nullptr;
    const HRESULT shown = dialog->Show(owner);
    if (advised) dialog->Unadvise(cookie);
    if (SUCCEEDED(shown) && SUCCEEDED(dialog->GetResult(&result))) {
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
// it), under it the selected line whole when a line had to be shortened, OK
// (the default button; a double click on a line too) and Cancel (Escape
// too). FitChoice sizes it to the screen.
namespace {

constexpr WORD kChoiceList = 100;
constexpr WORD kChoiceText = 101;
constexpr WORD kChoiceFull = 102;  // the selected line whole

struct Choice {
  const std::string* text;
  const std::vector<messages::ChoiceLine>* lines;
  HWND owner;
  int chosen = -1;
  std::vector<std::wstring> shown = {};  // the lines as the list shows them (FitChoice)
  std::vector<std::wstring> full = {};   // the lines whole, wrapped to the dialog's width
};

RECT ChildRect(HWND dialog, WORD id) {
  RECT r = {};
  HWND child = GetDlgItem(dialog, id);
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Place(HWND dialog, WORD id, int x, int y, int w, int h) {
  SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sizes the dialog to its text and lines, within the work area of the
// owner's monitor: as wide as the widest line needs, at most the work area's
// width; the text wrapped to that width (paths broken after a separator).
// A line wider than the list is shown shortened in the middle
// (ShortenInMiddle); then the selected line is shown whole under the list,
// in a box as high as the highest line needs. Then the dialog is centred on
// the work area. Fills choice.shown and choice.full.
void FitChoice(HWND dialog, Choice& choice) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  const TextMeasure measure(font);
  RECT units = {7, 7, 4, 0};  // the margin and the gap between controls, dialog units
  MapDialogRect(dialog, &units);
  const int margin = units.left, gap = units.right;
  const RECT area = WorkArea(choice.owner ? choice.owner : dialog);
  const int area_w = area.right - area.left, area_h = area.bottom - area.top;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int frame_w = frame.right - frame.left, frame_h = frame.bottom - frame.top;
  const int max_client_w = area_w - frame_w - 2 * margin;

  int widest = 0;
  for (const messages::ChoiceLine& line : *choice.lines) {
    widest = std::max(widest, measure.Width(line.Text()));
  }
  const int dpi = WindowDpi(dialog);
  const int list_chrome = 2 * SystemMetric(SM_CXEDGE, dpi) + SystemMetric(SM_CXVSCROLL, dpi) + 8;

  RECT client = {};
  GetClientRect(dialog, &client);
  const int content_w = std::max<int>(
      client.right - 2 * margin,
      std::min(widest + list_chrome, max_client_w - 2 * margin));
  const std::wstring text = Wide(BreakLongRuns(
      *choice.text, content_w, [&](std::string_view piece) { return measure.Width(piece); },
      "\n"));
  SetDlgItemTextW(dialog, kChoiceText, text.c_str());
  RECT text_box = {0, 0, content_w, 0};
  {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_box,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
  }
  const int text_h = text_box.bottom - text_box.top;
  // What of the list's width a line may take: the list's chrome, a vertical
  // scroll bar that more lines than rows bring, and the item's own margin
  // (list_chrome has them all).
  const int line_w = content_w - list_chrome;
  const auto width = [&](std::string_view piece) { return measure.Width(piece); };
  const bool shortened = widest > line_w;
  int full_h = 0;
  for (const messages::ChoiceLine& line : *choice.lines) {
    choice.shown.push_back(Wide(ShortenInMiddle(line, line_w, width, "...")));
    if (!shortened) continue;
    choice.full.push_back(Wide(BreakLongRuns(line.Text(), content_w, width, "\n")));
    RECT box = {0, 0, content_w, 0};
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, choice.full.back().c_str(), static_cast<int>(choice.full.back().size()), &box,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    full_h = std::max(full_h, static_cast<int>(box.bottom - box.top));
  }

  const RECT list_was = ChildRect(dialog, kChoiceList);
  const RECT ok = ChildRect(dialog, IDOK);
  const int button_w = ok.right - ok.left, button_h = ok.bottom - ok.top;
  const int list_h = list_was.bottom - list_was.top;
  const int client_w = content_w + 2 * margin;
  const int list_y = margin + text_h + gap;
  const int full_y = list_y + list_h + gap;
  const int buttons_y = full_y + (shortened ? full_h + gap : 0);
  const int client_h = buttons_y + button_h + margin;

  Place(dialog, kChoiceText, margin, margin, content_w, text_h);
  Place(dialog, kChoiceList, margin, list_y, content_w, list_h);
  Place(dialog, kChoiceFull, margin, full_y, content_w, full_h);
  ShowWindow(GetDlgItem(dialog, kChoiceFull), shortened ? SW_SHOWNA : SW_HIDE);
  Place(dialog, IDCANCEL, client_w - margin - button_w, buttons_y, button_w, button_h);
  Place(dialog, IDOK, client_w - margin - 2 * button_w - gap, buttons_y, button_w, button_h);
  const int w = std::min(client_w + frame_w, area_w);
  const int h = std::min(client_h + frame_h, area_h);
  SetWindowPos(dialog, nullptr, area.left + (area_w - w) / 2, area.top + (area_h - h) / 2, w, h,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ChoiceProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  Choice* choice = reinterpret_cast<Choice*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      choice = reinterpret_cast<Choice*>(lparam);
      FitChoice(dialog, *choice);
      HWND list = GetDlgItem(dialog, kChoiceList);
      for (const std::wstring& line : choice->shown) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      }
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      if (!choice->full.empty()) SetDlgItemTextW(dialog, kChoiceFull, choice->full[0].c_str());
      SetFocus(list);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wparam);
      if (id == kChoiceList && HIWORD(wparam) == LBN_SELCHANGE && !choice->full.empty()) {
        const LRESULT row = SendDlgItemMessageW(dialog, kChoiceList, LB_GETCURSEL, 0, 0);
        if (row >= 0 && static_cast<size_t>(row) < choice->full.size()) {
          SetDlgItemTextW(dialog, kChoiceFull, choice->full[static_cast<size_t>(row)].c_str());
        }
        return TRUE;
      }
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
                                    const std::vector<messages::ChoiceLine>& lines) {
  constexpr WORD kButton = 0x0080, kStatic = 0x0082, kListBox = 0x0083;  // class atoms
  const short rows = static_cast<short>(std::min<size_t>(std::max<size_t>(lines.size(), 2), 8));
  const short list_height = static_cast<short>(rows * 10 + 4);
  const short buttons_y = static_cast<short>(34 + list_height + 7);

  TemplateWriter t;
  t.Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);  // extended style
  t.Word(5);   // controls
  for (short v : {short(0), short(0), short(320), short(buttons_y + 21)}) {
    t.Word(static_cast<WORD>(v));
  }
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(Wide(kWindowTitle));
  t.Word(8);  // point size
  t.Text(L"MS Shell Dlg");
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 306, 24, kChoiceText, kStatic, Wide(text));
  t.Item(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 34, 306,
         list_height, kChoiceList, kListBox, L"");
  t.Item(SS_LEFT | SS_NOPREFIX, 7, static_cast<short>(34 + list_height + 4), 306, 8, kChoiceFull,
         kStatic, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 206, buttons_y, 50, 14, IDOK, kButton, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 263, buttons_y, 50, 14, IDCANCEL, kButton, L"Cancel");

  Choice choice{&text, &lines, owner};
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
