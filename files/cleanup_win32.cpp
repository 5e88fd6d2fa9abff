// The clean-up of what killed runs left: their temporary copies in a folder.
#include "files/filesystem_win32.h"
#include "files/system_win32.h"

#include <string>
#include <vector>

#include "base/wide_win32.h"
#include "files/temp_copy.h"

namespace veltrask::files {

void Win32FileSystem::RemoveLeftoverCopies(const std::string& folder,
                                           const std::vector<std::string>& destinations) {
  if (folder.empty()) return;  // not a folder: "*" alone would search the current one
  std::wstring dir = Wide(folder);
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';

  // The names are gathered first and removed after the search is closed, so
  // the removals cannot disturb the listing.
  std::vector<std::wstring> leftovers;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW((dir + L"*").c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD not_regular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (found.dwFileAttributes & not_regular) continue;
    if (IsLeftoverCopy(Narrow(found.cFileName), destinations, NameCase::kIgnored)) {
      leftovers.push_back(dir + found.cFileName);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);

  for (const std::wstring& path : leftovers) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    DeleteFileW(path.c_str());
  }
}

}  // namespace veltrask::files
