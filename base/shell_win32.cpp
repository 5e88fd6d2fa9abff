/*
 * Forwards shell calls through pointers fetched from shell32.dll. Each wrapper keeps its pointer
 * in a static, so a failed lookup stays nullptr until the process ends. Nothing here frees the
 * library, which keeps the pointers valid.
 */
#include "base/shell_win32.h"

namespace veltrask::shell32 {
namespace {

// `name` of shell32.dll, from the system's folder; nullptr where either is missing.
template <typename F>
F Find(const char* name) {
  // One static per type F: each wrapper's first call loads the DLL anew, which just raises its
  // reference count.
  static HMODULE shell = [] {
    HMODULE found = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return found ? found : LoadLibraryW(L"shell32.dll");  // Windows 7 without KB2533623
  }();
  return shell ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(shell, name)))
               : nullptr;
}

// 0x8007007F, returned also when the DLL itself did not load.
constexpr HRESULT kMissing = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

}  // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
  // decltype does not evaluate its operand, so naming the global function creates no import.
  static const auto f = Find<decltype(&::SHGetKnownFolderPath)>("SHGetKnownFolderPath");
  return f ? f(id, flags, token, path) : kMissing;
}

BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE items, PWSTR path, DWORD size, GPFIDL_FLAGS flags) {
  static const auto f = Find<decltype(&::SHGetPathFromIDListEx)>("SHGetPathFromIDListEx");
  if (!f) SetLastError(ERROR_PROC_NOT_FOUND);
  return f ? f(items, path, size, flags) : FALSE;
}

HRESULT SHCreateItemFromParsingName(PCWSTR path, IBindCtx* bind, REFIID id, void** item) {
  static const auto f =
      Find<decltype(&::SHCreateItemFromParsingName)>("SHCreateItemFromParsingName");
  return f ? f(path, bind, id, item) : kMissing;
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  static const auto f = Find<decltype(&::ShellExecuteExW)>("ShellExecuteExW");
  // Set on every failing call, since the lookup that failed ran only once.
  if (!f) SetLastError(ERROR_PROC_NOT_FOUND);
  return f ? f(info) : FALSE;
}

}  // namespace veltrask::shell32
