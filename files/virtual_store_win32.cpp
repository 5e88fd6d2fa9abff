// Where Windows keeps the copies that it writes for a program in place of a
// folder it virtualizes (the VirtualStore).
#include "files/filesystem_win32.h"
#include "files/system_win32.h"

#include <shlobj.h>
#include <knownfolders.h>

#include <optional>
#include <string>

#include "base/shell_win32.h"
#include "base/wide_win32.h"

namespace veltrask::files {
namespace {

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  // S_FALSE with no path: a folder that this process's view does not have.
  if (shell32::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK && path) {
    result = path;
  }
  CoTaskMemFree(path);
  return result;
}

std::wstring Environment(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

// `path` with backslashes only, its short names made long where it exists,
// and one backslash at its end.
std::wstring Normalised(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  const DWORD n = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring long_path(n, L'\0');
    const DWORD m = GetLongPathNameW(path.c_str(), long_path.data(), n);
    if (m > 0 && m < n) path = long_path.substr(0, m);
  }
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

bool IsInside(const std::wstring& folder, const std::wstring& root) {
  return !root.empty() && folder.size() >= root.size() &&
         CompareStringOrdinal(folder.c_str(), static_cast<int>(root.size()), root.c_str(),
                              static_cast<int>(root.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<std::string> Win32FileSystem::VirtualStoreFolder(const std::string& folder) {
  const std::wstring path = Normalised(Wide(folder));
  // "X:\" and more: only a folder on a drive has a place in the VirtualStore.
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return std::nullopt;
  const std::wstring roots[] = {
      KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86),
      Environment(L"ProgramW6432"),       KnownFolder(FOLDERID_ProgramData),
      KnownFolder(FOLDERID_Windows),
  };
  bool virtualized = false;
  for (const std::wstring& root : roots) {
    virtualized = virtualized || (!root.empty() && IsInside(path, Normalised(root)));
  }
  const std::wstring local = KnownFolder(FOLDERID_LocalAppData);
  if (!virtualized || local.empty()) return std::nullopt;
  return Narrow(Normalised(local) + L"VirtualStore" + path.substr(2));
}

}  // namespace veltrask::files
