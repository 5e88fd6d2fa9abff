// The functions of shell32.dll that Veltrask calls, each looked up at its
// first call: nothing at start-up needs shell32, and a program that imports it
// loads it before its first line runs (under Wine half a megabyte of the
// window's memory and a millisecond of its start-up). Each does what the
// function of the same name does; where shell32 or the function cannot be
// found it fails as the function fails: the BOOL ones return FALSE with
// ERROR_PROC_NOT_FOUND, the HRESULT ones HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND).
#pragma once

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

namespace veltrask::shell32 {

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE items, PWSTR path, DWORD size, GPFIDL_FLAGS flags);
HRESULT SHCreateItemFromParsingName(PCWSTR path, IBindCtx* bind, REFIID id, void** item);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

}  // namespace veltrask::shell32
