#include "apply/elevation_win32.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "base/shell_win32.h"
#include "base/wide_win32.h"

namespace veltrask::apply {

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  const BOOL got =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
  CloseHandle(token);
  return got && elevation.TokenIsElevated;
}

bool Win32Elevation::MayAsk() { return !ProcessIsElevated(); }

RestartResult Win32Elevation::RestartElevated(const std::vector<std::string>& arguments) {
  const std::wstring exe = ThisExePath();
  if (exe.empty()) return {false, SystemErrorText(GetLastError())};
  const std::wstring parameters = Wide(WindowsCommandLine(arguments));

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // NOASYNC: this thread may end the process as soon as the call returns.
  // FLAG_NO_UI: the shell shows no error box of its own; the caller tells.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  // The prompt belongs to the window the player was just using.
  info.hwnd = GetActiveWindow();
  info.lpVerb = L"runas";
  info.lpFile = exe.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  // ShellExecuteExW may hand the start to shell extensions, which need COM:
  // started for the call when the thread has not started it (S_FALSE: it
  // had; both are undone by one CoUninitialize).
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const BOOL started = shell32::ShellExecuteExW(&info);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return {false, SystemErrorText(error)};
  return {true, {}};
}

}  // namespace veltrask::apply
