// Makes a Start-menu shortcut as an installer makes one: a .lnk written with
// IShellLinkW and IPersistFile into the Start menu's programs of all users
// (FOLDERID_CommonPrograms) or of the current user (FOLDERID_Programs).
//
//   e2e_make_shortcut common|user LINK TARGET
//
// LINK is the shortcut's path below that folder ("EA GAMES\Need for Speed Most
// Wanted.lnk"); the folders between are made. The shortcut starts TARGET in
// TARGET's folder. Prints the shortcut's full path; exit 1, with the system's
// reason on standard error, when it could not be made.
//
// Wine's shell32 starts winemenubuilder.exe for each shortcut saved in the
// Start menu, which writes a menu entry into the Linux user's home: the caller
// disables it (WINEDLLOVERRIDES=winemenubuilder.exe=d).
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "base/wide_win32.h"

namespace {

int Fail(const char* what, unsigned long code) {
  std::fprintf(stderr, "e2e_make_shortcut: %s: %s\n", what,
               veltrask::SystemErrorText(code).c_str());
  return 1;
}

// Makes each folder of `path` up to its last separator that is not there yet.
bool MakeFolders(const std::wstring& path) {
  for (size_t sep = path.find(L'\\', 3); sep != std::wstring::npos;
       sep = path.find(L'\\', sep + 1)) {
    const std::wstring folder = path.substr(0, sep);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

int MakeShortcut(REFKNOWNFOLDERID programs, const std::wstring& link, const std::wstring& target) {
  PWSTR folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(programs, KF_FLAG_CREATE, nullptr, &folder);
  if (FAILED(found)) return Fail("SHGetKnownFolderPath", static_cast<unsigned long>(found));
  const std::wstring path = std::wstring(folder) + L"\\" + link;
  CoTaskMemFree(folder);
  if (!MakeFolders(path)) return Fail("CreateDirectoryW", GetLastError());

  IShellLinkW* shell_link = nullptr;
  HRESULT status = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&shell_link));
  if (FAILED(status)) {
    return Fail("CoCreateInstance(CLSID_ShellLink)", static_cast<unsigned long>(status));
  }
  const std::wstring start_in = target.substr(0, target.find_last_of(L'\\'));
  IPersistFile* file = nullptr;
  const char* step = "IShellLinkW::SetPath";
  status = shell_link->SetPath(target.c_str());
  if (SUCCEEDED(status)) {
    step = "IShellLinkW::SetWorkingDirectory";
    status = shell_link->SetWorkingDirectory(start_in.c_str());
  }
  if (SUCCEEDED(status)) {
    step = "QueryInterface(IPersistFile)";
    status = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  }
  if (SUCCEEDED(status)) {
    step = "IPersistFile::Save";
    status = file->Save(path.c_str(), TRUE);
    file->Release();
  }
  shell_link->Release();
  if (FAILED(status)) return Fail(step, static_cast<unsigned long>(status));
  const std::string shown = veltrask::Narrow(path);
  std::printf("%s\n", shown.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring where = argc == 4 ? argv[1] : L"";
  if (where != L"common" && where != L"user") {
    std::fputs("usage: e2e_make_shortcut common|user LINK TARGET\n", stderr);
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const int status = MakeShortcut(
      where == L"common" ? FOLDERID_CommonPrograms : FOLDERID_Programs, argv[2], argv[3]);
  CoUninitialize();
  return status;
}
