/*
 * Maps Win32 error codes to FsResult and opens existing files in the two ways the adapter needs:
 * to read them, or only to look at them. Both openers return a raw handle that the caller must
 * close, and leave the error in GetLastError, which has to be read before another call replaces
 * it. That code then goes to NotThere or Failure.
 */
#include "files/system_win32.h"

#include "base/wide_win32.h"

namespace veltrask::files {

FsResult Failure(DWORD code) {
  FsError kind = FsError::kOther;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      kind = FsError::kNotFound;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      kind = FsError::kAccessDenied;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      kind = FsError::kInUse;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      kind = FsError::kNoSpace;
      break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      kind = FsError::kExists;
      break;
  }
  return {kind, SystemErrorText(code)};
}

HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE OpenToLook(const std::wstring& path) {
  // With no access requested, the open does not clash with the share mode of a program that
  // already has the file open.
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Not the same set as kNotFound in Failure: ERROR_DIRECTORY is kOther there, while
// ERROR_BAD_NETPATH is kNotFound there but false here.
bool NotThere(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:   // no file can have the name
    case ERROR_INVALID_DRIVE:  // no such drive
    case ERROR_DIRECTORY:      // a file stands where a folder of the path would be
      return true;
    default:
      return false;
  }
}

FsResult NotAFile(const FileTest& test) {
  // The text follows the target, so a link to a folder also reads as access denied; kind still
  // tells the link from the folder.
  FsResult result{FsError::kNotAFile, SystemErrorText(test.target == FileKind::kFolder
                                                          ? ERROR_ACCESS_DENIED
                                                          : ERROR_NOT_SUPPORTED)};
  result.kind = test.kind;
  result.target = test.target;
  return result;
}

}  // namespace veltrask::files
