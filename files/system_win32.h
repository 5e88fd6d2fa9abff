// The Win32 calls as the file system's adapter (Win32FileSystem) uses them:
// its one map from the system's codes to the kinds the player is told apart,
// handles that close themselves, and the look at what stands at a name.
// Shared by the adapter's files, each of one concern (filesystem_win32.cpp,
// copy_win32.cpp, new_file_win32.cpp, lock_win32.cpp, cleanup_win32.cpp,
// virtual_store_win32.cpp).
#pragma once

#include <windows.h>
#undef CopyFile  // windows.h's macro, which would rename FileSystem::CopyFile

#include <string>

#include "files/filesystem.h"

namespace veltrask::files {

// A failure as the user is told it: the kind, and the system's text for the
// code (FormatMessageW).
// - file, path, name, drive and network path not found: kNotFound;
// - access denied and write-protected media: kAccessDenied (Wine gives access
//   denied for a read-only mount too);
// - sharing and lock violations and a mapped file: kInUse (CopyFile turns a
//   refused move over a file that is held open into a sharing violation);
// - disk full: kNoSpace;
// - a name that is taken: kExists;
// - others: kOther.
FsResult Failure(DWORD code);

// Owns a handle that CreateFileW opened, and closes it when it goes.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Opens `path` for reading while others may read, write and delete it (a
// running game may hold the file open): INVALID_HANDLE_VALUE, GetLastError
// set, when it cannot.
HANDLE OpenForReading(const std::wstring& path);

// A handle that CreateFileW opened on what stands at a name, links followed,
// without any access to its data: that opens a folder (backup semantics), and
// a FIFO or a device under Wine without waiting for the other end.
HANDLE OpenToLook(const std::wstring& path);

// True for the codes by which a look at a name says that nothing is there:
// file, path, name and drive not found, and ERROR_DIRECTORY (a file where a
// folder of the path would be).
bool NotThere(DWORD error);

// kNotAFile for what a FileTest found (a folder: access denied, as Windows
// says it; anything else: not supported), with its kind and target.
FsResult NotAFile(const FileTest& test);

}  // namespace veltrask::files
