// What the end-to-end tests cannot see from X: run under Wine beside
// veltrask.exe, it looks at that program's windows from outside, through the
// window manager's side of the Win32 API (it calls nothing of the program).
//
//   e2e_probe message TIMEOUT_MS  waits for a message box titled "Veltrask" and
//                                 prints its text; exit 1 when none came
//   e2e_probe focused TIMEOUT_MS [TITLE]
//                                 waits until that message box (or the dialog
//                                 titled TITLE) is the active window and holds
//                                 the keyboard focus, where a key pressed now
//                                 reaches it (a dialog shows a moment before
//                                 Wine activates it); exit 1 when none did
//   e2e_probe state               prints the main window's state: "normal",
//                                 "minimized", or "none" when there is none
//   e2e_probe style               prints the main window's style bits (hex)
//   e2e_probe focus               prints the window text of the control that
//                                 has the keyboard focus, and on a second line
//                                 those of the checked option buttons
//   e2e_probe names               prints, for each child of the panel that
//                                 Active Accessibility names, its name and
//                                 its box on the panel: "NAME X Y W H"
//   e2e_probe lines               prints the lines of the list box in the
//                                 message box, as the list shows them, each
//                                 as "WIDTH LIST_WIDTH TEXT" (WIDTH: the text
//                                 in the dialog's font, "MS Shell Dlg" 8 pt;
//                                 LIST_WIDTH: the list's inside), then
//                                 "hscroll yes" or "hscroll no" (a horizontal
//                                 scroll bar shown); exit 1 without a list
//   e2e_probe hold                holds the desktop: makes Wine start its desktop
//                                 process (explorer.exe /desktop) when none runs,
//                                 prints "ready" once it is up, and stays one of
//                                 the desktop's programs until its input ends
//   e2e_probe hold-file PATH      holds PATH open for reading, letting others
//                                 only read it, as the running game holds its
//                                 scene file; prints "held" once the handle is
//                                 open (exit 1 when it cannot be opened) and
//                                 closes it when its input ends
//   e2e_probe hold-lock FOLDER    holds the lock that a run of Veltrask takes
//                                 on FOLDER (files::Win32FileSystem's
//                                 LockFolder, as another run holds it while it
//                                 works there); prints "held" once it is had
//                                 (exit 1 when it is not) and lets it go when
//                                 its input ends
//
// A message box is a dialog (class "#32770"); its text is the one static
// control that is not an icon.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/wide_win32.h"
#include "files/filesystem_win32.h"

namespace {

constexpr wchar_t kTitle[] = L"Veltrask";

HWND FindDialog(const wchar_t* title) {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", title)) != nullptr) {
    if (IsWindowVisible(box)) return box;
  }
  return nullptr;
}

HWND FindMessageBox() { return FindDialog(kTitle); }

std::wstring MessageText(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") != 0 || (GetWindowLongW(child, GWL_STYLE) & SS_ICON)) continue;
    std::wstring part(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    part.resize(static_cast<size_t>(GetWindowTextW(child, part.data(), int(part.size()))));
    if (!part.empty()) text += part;
  }
  return text;
}

int Message(DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND box = FindMessageBox()) {
      const std::string text = veltrask::Narrow(MessageText(box));
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    if (GetTickCount() - start > timeout_ms) return 1;
    Sleep(20);
  }
}

// Keys go to the focus of the foreground window's thread: a key pressed
// while `box` is shown but not yet active goes to the window behind it.
bool HoldsFocus(HWND box) {
  if (GetForegroundWindow() != box) return false;
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info)) return false;
  return info.hwndActive == box && info.hwndFocus &&
         (info.hwndFocus == box || IsChild(box, info.hwndFocus));
}

int Focused(DWORD timeout_ms, const wchar_t* title) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND box = FindDialog(title);
    if (box && HoldsFocus(box)) return 0;
    if (GetTickCount() - start > timeout_ms) return 1;
    Sleep(20);
  }
}

int State() {
  HWND window = FindWindowW(L"VeltraskWindow", kTitle);
  std::puts(!window ? "none" : IsIconic(window) ? "minimized" : "normal");
  return 0;
}

HWND MainWindow() { return FindWindowW(L"VeltraskWindow", kTitle); }

std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return veltrask::Narrow(text);
}

int Style() {
  HWND window = MainWindow();
  if (!window) return 1;
  std::printf("%08lx\n", static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)));
  return 0;
}

int Focus() {
  HWND window = MainWindow();
  if (!window) return 1;
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return 1;
  std::printf("%s\n", info.hwndFocus ? TextOf(info.hwndFocus).c_str() : "");
  HWND panel = GetWindow(window, GW_CHILD);
  std::string checked;
  for (HWND child = panel ? GetWindow(panel, GW_CHILD) : nullptr; child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED) checked += TextOf(child) + ";";
  }
  std::printf("%s\n", checked.c_str());
  return 0;
}

int Names() {
  HWND window = MainWindow();
  HWND panel = window ? GetWindow(window, GW_CHILD) : nullptr;
  if (!panel) return 1;
  CoInitialize(nullptr);
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpW(cls, L"VeltraskFace") != 0) continue;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
      continue;
    }
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name) {
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
      std::printf("%s %ld %ld %ld %ld\n", veltrask::Narrow(name).c_str(), r.left, r.top,
                  r.right - r.left, r.bottom - r.top);
      SysFreeString(name);
    }
    accessible->Release();
  }
  CoUninitialize();
  return 0;
}

int Lines() {
  HWND box = FindMessageBox();
  HWND list = box ? FindWindowExW(box, nullptr, L"ListBox", nullptr) : nullptr;
  if (!list) return 1;
  HDC dc = GetDC(list);
  LOGFONTW face = {};
  face.lfHeight = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  face.lfWeight = FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  wcscpy(face.lfFaceName, L"MS Shell Dlg");
  HFONT font = CreateFontIndirectW(&face);
  HGDIOBJ old = SelectObject(dc, font);
  RECT inside = {};
  GetClientRect(list, &inside);
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const WPARAM row = static_cast<WPARAM>(i);
    std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    std::printf("%ld %ld %s\n", size.cx, inside.right - inside.left,
                veltrask::Narrow(text).c_str());
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(list, dc);
  SCROLLBARINFO bar = {};
  bar.cbSize = sizeof(bar);
  const bool shown = GetScrollBarInfo(list, static_cast<LONG>(OBJID_HSCROLL), &bar) &&
                     !(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  std::printf("hscroll %s\n", shown ? "yes" : "no");
  return 0;
}

// Reads standard input to its end.
void WaitForInputToEnd() {
  char buffer[64];
  DWORD read = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
  }
}

// Wine's desktop process is started by the first program that asks for the
// desktop window, in that program's process group, and it quits a second after
// the desktop's last program has ended. Held, it neither comes and goes
// between the programs under test nor belongs to one of them.
int Hold() {
  if (!GetDesktopWindow()) return 1;
  std::puts("ready");
  std::fflush(stdout);
  WaitForInputToEnd();
  return 0;
}

int HoldFile(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  WaitForInputToEnd();
  CloseHandle(file);
  return 0;
}

int HoldLock(const wchar_t* folder) {
  veltrask::files::Win32FileSystem fs;
  std::unique_ptr<veltrask::files::FolderLock> lock;
  if (!fs.LockFolder(veltrask::Narrow(folder), &lock).ok()) return 1;
  std::puts("held");
  std::fflush(stdout);
  WaitForInputToEnd();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"message") return Message(argc > 2 ? wcstoul(argv[2], nullptr, 10) : 5000);
  if (command == L"focused") {
    return Focused(argc > 2 ? wcstoul(argv[2], nullptr, 10) : 5000, argc > 3 ? argv[3] : kTitle);
  }
  if (command == L"state") return State();
  if (command == L"style") return Style();
  if (command == L"focus") return Focus();
  if (command == L"names") return Names();
  if (command == L"lines") return Lines();
  if (command == L"hold") return Hold();
  if (command == L"hold-file" && argc > 2) return HoldFile(argv[2]);
  if (command == L"hold-lock" && argc > 2) return HoldLock(argv[2]);
  std::fputs("usage: e2e_probe message TIMEOUT_MS | focused TIMEOUT_MS [TITLE] | state | style"
             " | focus | names | lines | hold | hold-file PATH | hold-lock FOLDER\n",
             stderr);
  return 2;
}
