// New files at temporary names, and the write probe, which makes one that goes
// when its handle closes.
#include "files/new_file_win32.h"

#include "base/wide_win32.h"
#include "files/filesystem_win32.h"
#include "files/temp_copy.h"

namespace veltrask::files {

HANDLE CreateAtFirstFreeName(const std::string& destination, DWORD access, DWORD flags,
                             DWORD* error) {
  HANDLE created = INVALID_HANDLE_VALUE;
  *error = ERROR_FILE_EXISTS;
  AtFirstFreeTempName(destination, [&](const std::string& name) {
    const std::wstring temp = Wide(name);
    if (GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES) return NameTry::kTaken;
    created = CreateFileW(temp.c_str(), access, 0, nullptr, CREATE_NEW, flags, nullptr);
    if (created != INVALID_HANDLE_VALUE) return NameTry::kMade;
    *error = GetLastError();
    return *error == ERROR_FILE_EXISTS || *error == ERROR_ALREADY_EXISTS ? NameTry::kTaken
                                                                         : NameTry::kFailed;
  });
  return created;
}

FsResult Win32FileSystem::ProbeWrite(const std::string& destination) {
  // DELETE access, which FILE_FLAG_DELETE_ON_CLOSE needs, is also what the
  // copy needs to rename its temporary file into place.
  DWORD error = ERROR_SUCCESS;
  HANDLE file = CreateAtFirstFreeName(destination, GENERIC_WRITE | DELETE,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, &error);
  if (file == INVALID_HANDLE_VALUE) return Failure(error);
  CloseHandle(file);
  return {};
}

}  // namespace veltrask::files
