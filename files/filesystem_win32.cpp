// The Win32 FileSystem: what stands at a name, the listing of a folder, sizes
// and the opening of a file for reading. The copies are copy_win32.cpp's, the
// new files and the write probe new_file_win32.cpp's, the lock lock_win32.cpp's,
// the clean-up cleanup_win32.cpp's, the VirtualStore virtual_store_win32.cpp's.
#include "files/filesystem_win32.h"
#include "files/system_win32.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/wide_win32.h"

namespace veltrask::files {
namespace {

// The path of what `file` is open on, in the "\\?\" form the system gives.
std::wstring FinalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

// Wine shows a Linux symbolic link as what it leads to, with no reparse
// point: a link to a file as a file. The name is told for one when the file
// it opens lies elsewhere than the name in its folder: the file's final path
// is not the folder's final path followed by the name (compared without
// regard to case; links among the folders on the way change both alike).
bool LeadsElsewhere(const std::wstring& path, HANDLE file) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 >= path.size()) return false;
  const ScopedHandle folder(OpenToLook(path.substr(0, cut + 1)));
  if (!folder.valid()) return false;
  std::wstring expected = FinalPath(folder.get());
  const std::wstring found = FinalPath(file);
  if (expected.empty() || found.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += path.substr(cut + 1);
  return CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), found.c_str(),
                              static_cast<int>(found.size()), TRUE) != CSTR_EQUAL;
}

// What `file` is: a folder, a FIFO, a device or a regular file.
FileKind KindOfHandle(HANDLE file) {
  switch (GetFileType(file)) {
    case FILE_TYPE_PIPE:
      return FileKind::kFifo;
    case FILE_TYPE_CHAR:
      return FileKind::kDevice;
    case FILE_TYPE_DISK:
      break;
    default:
      return FileKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FileKind::kOther;
  return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::kFolder
                                                          : FileKind::kRegular;
}

}  // namespace

FileTest Win32FileSystem::FileExists(const std::string& path) {
  const std::wstring name = Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  FileTest test;
  if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) test.kind = FileKind::kLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      test.kind = test.target = FileKind::kFolder;
      test.presence = Presence::kNotAFile;
      return test;
    }
  } else if (const DWORD error = GetLastError(); NotThere(error)) {
    return {};
  } else if (error != ERROR_INVALID_PARAMETER) {
    // Wine gives ERROR_INVALID_PARAMETER for a FIFO and a device; they are
    // opened below to tell which.
    return {Presence::kUnknown, Failure(error)};
  }
  const ScopedHandle file(OpenToLook(name));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    // A reparse point that leads nowhere (Wine shows a dangling Linux link as
    // no file at all).
    if (test.kind == FileKind::kLink && NotThere(error)) {
      test.presence = Presence::kNotAFile;
      return test;
    }
    if (NotThere(error)) return {};
    return {Presence::kUnknown, Failure(error)};
  }
  test.target = KindOfHandle(file.get());
  if (test.kind != FileKind::kLink) {
    test.kind = LeadsElsewhere(name, file.get()) ? FileKind::kLink : test.target;
  }
  test.presence = test.target == FileKind::kRegular ? Presence::kPresent : Presence::kNotAFile;
  return test;
}

FileTest Win32FileSystem::FileExistsUnopened(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FileTest test;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (NotThere(error)) return {};
    // Wine's answer for a FIFO and a device, which hold no file's bytes.
    if (error == ERROR_INVALID_PARAMETER) {
      test.kind = test.target = FileKind::kOther;
      test.presence = Presence::kNotAFile;
      return test;
    }
    return {Presence::kUnknown, Failure(error)};
  }
  const DWORD attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A folder, or a link to one (a junction, a folder's symbolic link).
    test.kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? FileKind::kLink : FileKind::kFolder;
    test.target = FileKind::kFolder;
    test.presence = Presence::kNotAFile;
    return test;
  }
  test.kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? FileKind::kLink : FileKind::kRegular;
  test.target = FileKind::kRegular;
  test.presence = Presence::kPresent;
  return test;
}

bool Win32FileSystem::FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FsResult Win32FileSystem::ListFolder(const std::string& folder, std::vector<std::string>* names) {
  if (folder.empty()) return Failure(ERROR_PATH_NOT_FOUND);
  std::wstring dir = Wide(folder);
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW((dir + L"*").c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    FsResult failure = Failure(error);
    if (error == ERROR_ACCESS_DENIED) failure.error = FsError::kListDenied;
    return failure;
  }
  std::vector<std::string> listed;
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") listed.push_back(Narrow(name));
  } while (FindNextFileW(find, &found));
  error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) return Failure(error);
  *names = std::move(listed);
  return {};
}


FsResult Win32FileSystem::FileSize(const std::string& path, std::uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    // Wine's answer for a FIFO or a device: no file, as a folder is none.
    if (error == ERROR_INVALID_PARAMETER && FileExists(path).presence == Presence::kNotAFile) {
      return Failure(ERROR_FILE_NOT_FOUND);
    }
    return Failure(error);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failure(ERROR_FILE_NOT_FOUND);
  *size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return {};
}

namespace {

// A regular file open for reading (OpenToRead).
class HandleReader : public FileReader {
 public:
  explicit HandleReader(HANDLE handle) : handle_(handle) {}
  FsResult Read(char* buffer, std::size_t size, std::size_t* got) override {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_.get(), buffer, want, &n, nullptr)) return Failure(GetLastError());
    *got = n;
    return {};
  }

 private:
  ScopedHandle handle_;
};

}  // namespace

// A folder opens without FILE_FLAG_BACKUP_SEMANTICS as access denied: it is
// told as not there, as FileSize tells it.
FsResult Win32FileSystem::OpenToRead(const std::string& path, OpenedFile* opened) {
  const std::wstring name = Wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failure(ERROR_FILE_NOT_FOUND);
  HANDLE handle = OpenForReading(name);
  if (handle == INVALID_HANDLE_VALUE) return Failure(GetLastError());
  auto reader = std::make_unique<HandleReader>(handle);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return Failure(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    opened->identity = {true, info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
  } else {
    opened->identity = {};
  }
  opened->size = static_cast<std::uint64_t>(size.QuadPart);
  opened->reader = std::move(reader);
  return {};
}

}  // namespace veltrask::files
