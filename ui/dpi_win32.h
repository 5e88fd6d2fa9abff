// Dots per inch on Windows, for a program whose manifest makes it per-monitor
// aware (PerMonitorV2 on Windows 10 1703 and later, per-monitor on 8.1,
// system-aware before): its windows are in the screen's own pixels, and it
// scales what it draws itself. Each function uses what the running Windows
// has, looked up at run time so the exe still starts on Windows 7, and falls
// back to the system's dots per inch. Under Wine every program gets the
// prefix's dots per inch (HKCU\Control Panel\Desktop, LogPixels).
#pragma once

#include <windows.h>

namespace veltrask::ui {

// 96: the dots per inch the layout's pixels are made for.
constexpr int kLayoutDpi = 96;

// The dots per inch of the monitor that `window` is on (GetDpiForWindow,
// Windows 10 1607), else, and for no window, of the system.
int WindowDpi(HWND window);

// GetSystemMetrics at `dpi` (GetSystemMetricsForDpi, Windows 10 1607); before
// that the system's value, which is the one for the system's dots per inch.
int SystemMetric(int index, int dpi);

// The message boxes' font at `dpi` (SystemParametersInfoForDpi, Windows 10
// 1607; else the system's); false when there is none.
bool MessageFontAt(int dpi, LOGFONTW* font);

}  // namespace veltrask::ui
