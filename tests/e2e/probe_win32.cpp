// What the end-to-end tests cannot see from X: run under Wine beside
// veltrask.exe, it looks at that program's windows from outside, through the
// window manager's side of the Win32 API (it calls nothing of the program).
//
//   e2e_probe message TIMEOUT_MS  waits for a message box titled "Veltrask" and
//                                 prints its text; exit 1 when none came
//   e2e_probe state               prints the main window's state: "normal",
//                                 "minimized", or "none" when there is none
//   e2e_probe hold                holds the desktop: makes Wine start its desktop
//                                 process (explorer.exe /desktop) when none runs,
//                                 prints "ready" once it is up, and stays one of
//                                 the desktop's programs until its input ends
//
// A message box is a dialog (class "#32770"); its text is the one static
// control that is not an icon.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/wide_win32.h"

namespace {

constexpr wchar_t kTitle[] = L"Veltrask";

HWND FindMessageBox() {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", kTitle)) != nullptr) {
    if (IsWindowVisible(box)) return box;
  }
  return nullptr;
}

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

int State() {
  HWND window = FindWindowW(L"VeltraskWindow", kTitle);
  std::puts(!window ? "none" : IsIconic(window) ? "minimized" : "normal");
  return 0;
}

// Wine's desktop process is started by the first program that asks for the
// desktop window, in that program's process group, and it quits a second after
// the desktop's last program has ended. Held, it neither comes and goes
// between the programs under test nor belongs to one of them.
int Hold() {
  if (!GetDesktopWindow()) return 1;
  std::puts("ready");
  std::fflush(stdout);
  char buffer[64];
  DWORD read = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"message") return Message(argc > 2 ? wcstoul(argv[2], nullptr, 10) : 5000);
  if (command == L"state") return State();
  if (command == L"hold") return Hold();
  std::fputs("usage: e2e_probe message TIMEOUT_MS | state | hold\n", stderr);
  return 2;
}
