// Entry point of the Windows tool: GDI+ and the common controls, the registry
// and the file system the window works with, the window, the message loop.
#include <windows.h>

#include <objidl.h>  // IStream, which gdiplus.h needs and WIN32_LEAN_AND_MEAN leaves out
#include <commctrl.h>
#include <gdiplus.h>

#include "registry/registry_win32.h"
#include "swap/elevation_win32.h"
#include "swap/filesystem_win32.h"
#include "ui/forms_win32.h"

namespace {

int RunWindow(HINSTANCE instance, int show) {
  veltrask::registry::Win32Registry registry;
  veltrask::swap::Win32FileSystem fs;
  veltrask::swap::Win32Elevation elevation(/*restarted=*/false);
  veltrask::ui::Win32Window window(registry, fs, elevation);
  if (!window.Create(instance, show)) return 1;

  MSG msg = {};
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
    // The dialog manager gives the option buttons Tab and the arrow keys.
    if (window.hwnd() && IsDialogMessageW(window.hwnd(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == -1 ? 1 : static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The tooltips and the themed option buttons are version 6 common controls
  // (the manifest asks for them).
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  Gdiplus::GdiplusStartupInput gdiplus_input;
  ULONG_PTR gdiplus = 0;
  // Without GDI+ the pictures do not decode: the window still works, bare.
  const bool gdiplus_started =
      Gdiplus::GdiplusStartup(&gdiplus, &gdiplus_input, nullptr) == Gdiplus::Ok;

  const int code = RunWindow(instance, show);
  if (gdiplus_started) Gdiplus::GdiplusShutdown(gdiplus);
  return code;
}
