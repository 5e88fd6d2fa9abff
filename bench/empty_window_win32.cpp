// The start-up baselines for the Windows window: a bare borderless Win32
// window the size of the skinned window and, built with
// VELTRASK_BENCH_OPTION_BUTTONS, the same window holding only the six option
// buttons (version 6 common controls, as the tool's manifest asks), where the
// layout table puts them. Each ends the process after its first paint the way
// the tool's bench variant does (ui/first_paint.h,
// bench/first_paint_exit_win32.cpp).
#include <windows.h>

#ifdef VELTRASK_BENCH_OPTION_BUTTONS
#include <commctrl.h>

#include <string>

#include "ui/layout.h"

namespace {

void AddOptionButtons(HWND window, HINSTANCE instance) {
  using namespace veltrask::ui;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The window font: Tahoma 8.25 pt, 11 pixels at 96 dots per inch.
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  for (const ControlEntry& c : kPanelControls) {
    if (c.kind != ControlKind::kOption) continue;
    const std::string narrow = c.text;  // the captions are ASCII
    const std::wstring text(narrow.begin(), narrow.end());
    HWND button = CreateWindowExW(0, WC_BUTTONW, text.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON,
                                  c.left / kTwipsPerPixel, c.top / kTwipsPerPixel,
                                  c.width / kTwipsPerPixel, c.height / kTwipsPerPixel, window,
                                  nullptr, instance, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

}  // namespace
#endif

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // DefWindowProc paints: BeginPaint erases with the class brush, EndPaint.
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = L"EmptyWindow";
  if (!RegisterClassExW(&window_class)) return 1;

  const int width = 464, height = 525;
  HWND window = CreateWindowExW(
      WS_EX_APPWINDOW, window_class.lpszClassName, L"Empty",
      WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN,
      (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
      width, height, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
#ifdef VELTRASK_BENCH_OPTION_BUTTONS
  AddOptionButtons(window, instance);
#endif
  ShowWindow(window, show);
  // As in the tool: UpdateWindow returns once the window and its children
  // have painted.
  UpdateWindow(window);
  ExitProcess(0);
}
