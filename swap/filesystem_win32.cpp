// The scene files are replaced the way Windows replaces a file safely: the new
// bytes are written to a temporary file in the same folder and renamed over the
// old one. ReplaceFileW is not used: Wine implements it by deleting the original
// before it moves the new file in, which leaves a moment with no file at all.
#include "swap/filesystem_win32.h"

#include <windows.h>
#undef CopyFile
#include <shlobj.h>
#include <knownfolders.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/shell_win32.h"
#include "base/wide_win32.h"

namespace veltrask::swap {

// How a copy is placed at its destination.
enum class Placing : int {
  kReplace,   // over what is there (CopyFile)
  kIfAbsent,  // only where no file is; a regular file there is left as it is
  kAsNew,     // only where nothing is; anything there fails the copy (kExists)
};

namespace {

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

constexpr DWORD kCopyChunk = 1u << 20;

// A copy's new file, open from its making to its placing: no other program
// may open it (no sharing), so none can write, rename or remove it. Unless it
// was placed, it is deleted through its own handle when the object goes.
class NewFile {
 public:
  explicit NewFile(HANDLE handle) : handle_(handle) {}
  ~NewFile() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (!placed_) {
      FILE_DISPOSITION_INFO dispose = {TRUE};
      SetFileInformationByHandle(handle_, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(handle_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Gives the file the name `path` (a full path), over a file there only when
  // `replace`: ERROR_SUCCESS or the system's code. Where the system has it
  // (Windows 10 1607 and later, on NTFS), the rename has POSIX semantics
  // (FileRenameInfoEx): a file there that a program holds open while letting
  // others delete it (a scanner, an indexer) is replaced all the same, the
  // program going on with the old file. Where the system refuses that class
  // (Wine 8 answers ERROR_INVALID_PARAMETER, measured; older Windows, FAT
  // and network drives answer it or ERROR_NOT_SUPPORTED), the plain
  // FileRenameInfo.
  DWORD RenameTo(const std::wstring& path, bool replace) {
    DWORD error = Rename(path, kRenameInfoEx,
                         FILE_RENAME_FLAG_POSIX_SEMANTICS |
                             (replace ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS : 0));
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED) {
      error = Rename(path, FileRenameInfo, replace ? TRUE : FALSE);
    }
    if (error == ERROR_SUCCESS) placed_ = true;
    return error;
  }

 private:
  // FileRenameInfoEx, which mingw-w64 declares only for a _WIN32_WINNT of the
  // NTDDI form.
  static constexpr FILE_INFO_BY_HANDLE_CLASS kRenameInfoEx =
      static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

  // One rename of the class given. The first member of FILE_RENAME_INFO is
  // ReplaceIfExists for FileRenameInfo and the DWORD Flags for the Ex class
  // (a union in newer headers): both are written as a DWORD at its start.
  DWORD Rename(const std::wstring& path, FILE_INFO_BY_HANDLE_CLASS kind, DWORD first) {
    const size_t name_bytes = path.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    std::memcpy(buffer.data(), &first, sizeof first);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, path.c_str(), name_bytes);
    if (!SetFileInformationByHandle(handle_, kind, info, static_cast<DWORD>(buffer.size()))) {
      return GetLastError();
    }
    return ERROR_SUCCESS;
  }

  HANDLE handle_;
  bool placed_ = false;
};

class ReadHandle {
 public:
  explicit ReadHandle(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
  ~ReadHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Copies the `size` bytes of `in` (its size when the copy began) into the
// empty file `out`, from where both are. A source with a byte past them (it
// grew, or reads on without end) fails the copy: *grew. One that ends sooner
// (it shrank meanwhile) is copied as far as it goes.
DWORD CopyBytes(HANDLE in, HANDLE out, std::uint64_t size, bool* grew) {
  std::vector<char> buffer(kCopyChunk);
  for (std::uint64_t copied = 0; copied < size;) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(kCopyChunk, size - copied));
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), want, &got, nullptr)) return GetLastError();
    if (got == 0) return ERROR_SUCCESS;
    for (DWORD done = 0; done < got;) {
      DWORD written = 0;
      if (!WriteFile(out, buffer.data() + done, got - done, &written, nullptr)) {
        return GetLastError();
      }
      if (written == 0) return ERROR_WRITE_FAULT;
      done += written;
    }
    copied += got;
  }
  char byte;
  DWORD got = 0;
  if (!ReadFile(in, &byte, 1, &got, nullptr)) return GetLastError();
  *grew = got != 0;
  return ERROR_SUCCESS;
}

// Flushes the folder `folder` (ending in a separator or not) to disk, so that a
// name made or changed in it lasts: a handle to the folder itself (backup
// semantics) with the write access that FlushFileBuffers needs. Where the
// system offers no such flush (a file system or a version of Windows that
// refuses it: access denied, invalid function or parameter, not supported)
// there is nothing more to do, and that is no failure: ERROR_SUCCESS then;
// otherwise the flush's code.
DWORD FlushFolder(const std::wstring& folder) {
  const ScopedHandle dir(CreateFileW(folder.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  DWORD error = ERROR_SUCCESS;
  if (!dir.valid() || !FlushFileBuffers(dir.get())) error = GetLastError();
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
      return ERROR_SUCCESS;
    default:
      return error;
  }
}

// The folder of the file `path`: all of it up to its last separator.
std::wstring FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
}

// A placed copy or name made durable (kNotDurable with the system's text
// when a flush fails): the file, through its own handle where there is one,
// and its folder.
FsResult Durable(HANDLE file, const std::wstring& path) {
  DWORD error = ERROR_SUCCESS;
  if (file != INVALID_HANDLE_VALUE && !FlushFileBuffers(file)) error = GetLastError();
  if (error == ERROR_SUCCESS) error = FlushFolder(FolderOf(path));
  if (error == ERROR_SUCCESS) return {};
  return {FsError::kNotDurable, SystemErrorText(error)};
}

// Windows refuses to rename over a file that another handle holds open with
// ERROR_ACCESS_DENIED, not with a sharing violation, and Wine refuses it so for
// any open handle, whatever sharing it allows. An open that shares nothing
// tells the two apart: it fails with ERROR_SHARING_VIOLATION while any other
// handle with access to the data is open, and succeeds when the refusal is
// about rights.
bool HeldOpen(const std::wstring& path) {
  const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  return !file.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

namespace {

// A handle that CreateFileW opened on what stands at a name, links followed,
// without any access to its data: that opens a folder (backup semantics), and
// a FIFO or a device under Wine without waiting for the other end.
HANDLE OpenToLook(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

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
  FsResult result{FsError::kNotAFile, SystemErrorText(test.target == FileKind::kFolder
                                                          ? ERROR_ACCESS_DENIED
                                                          : ERROR_NOT_SUPPORTED)};
  result.kind = test.kind;
  result.target = test.target;
  return result;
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

namespace {

// The refusals of a replace that another program's handle on the destination
// brings: a sharing or lock violation, a mapped file, and access denied, which
// is Windows' answer for a file held open and Wine's for any handle on it,
// even one that shares everything and reads nothing.
bool RefusedWhileHeld(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// Renames the copy `out` to `to` (NewFile::RenameTo), over a file there when
// `replace`; a replace refused while the destination may be held is asked
// again after pauses of 10, 20, 40 ... ms (at most 320 ms) until `patience` is
// spent. A refusal told as access denied then becomes a sharing violation
// where the destination is held open (HeldOpen). ERROR_SUCCESS or the last
// refusal.
DWORD Place(NewFile& out, const std::wstring& to, bool replace,
            std::chrono::milliseconds patience) {
  DWORD error = out.RenameTo(to, replace);
  // Only a replace meets the destination's holders: a rename onto a free name
  // that is refused is refused for the folder's sake.
  if (replace) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point give_up = Clock::now() + patience;
    std::chrono::milliseconds pause{10};
    while (RefusedWhileHeld(error) && Clock::now() < give_up) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
      Sleep(static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(
          0, std::min(pause, left).count())));
      pause = std::min(pause * 2, std::chrono::milliseconds{320});
      error = out.RenameTo(to, replace);
    }
  }
  if (error == ERROR_ACCESS_DENIED && HeldOpen(to)) error = ERROR_SHARING_VIOLATION;
  return error;
}

}  // namespace

FsResult Win32FileSystem::CopyFile(const std::string& source, const std::string& destination) {
  return Copy(source, destination, Placing::kReplace);
}

FsResult Win32FileSystem::CopyFileIfAbsent(const std::string& source,
                                           const std::string& destination) {
  return Copy(source, destination, Placing::kIfAbsent);
}

FsResult Win32FileSystem::Copy(const std::string& source, const std::string& destination,
                               Placing placing) {
  const std::wstring from = Wide(source);
  const std::wstring to = Wide(destination);
  const bool replace = placing == Placing::kReplace;

  // The source is looked at first: reading a FIFO would wait for ever.
  const FileTest from_test = FileExists(source);
  if (from_test.presence == Presence::kAbsent) return Failure(ERROR_FILE_NOT_FOUND);
  if (from_test.presence == Presence::kUnknown) return from_test.failure;
  if (from_test.presence == Presence::kNotAFile) return NotAFile(from_test);

  const DWORD existing = GetFileAttributesW(to.c_str());
  if (!replace) {
    const FileTest to_test = FileExists(destination);
    if (to_test.presence == Presence::kUnknown) return to_test.failure;
    if (placing == Placing::kAsNew && !to_test.absent()) return Failure(ERROR_ALREADY_EXISTS);
    if (to_test.regular()) return {};  // left as it is
    if (!to_test.absent()) return NotAFile(to_test);
  }
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    FileTest folder;
    folder.kind = folder.target = FileKind::kFolder;
    return NotAFile(folder);
  }
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) {
    return {FsError::kReadOnly, kReadOnlyReason};
  }

  // The source is read while others may read, write and delete it (a running
  // game may hold it open).
  const ReadHandle in(from);
  if (!in.valid()) {
    const DWORD refused = GetLastError();
    FsResult failure = Failure(refused);
    // Access denied to the source is a missing read right, not a refused write.
    if (refused == ERROR_ACCESS_DENIED) failure.error = FsError::kReadDenied;
    return failure;
  }

  // CREATE_NEW makes the copy as a new file, so a file that is at a temporary
  // name, or appears there meanwhile, is never written or removed. DELETE
  // access lets the handle rename and delete the file.
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int n = 1; n <= kMaxTempAttempts; ++n) {
    const std::wstring temp = Wide(TempCopyName(destination, n));
    if (GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    created = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    error = created != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (error != ERROR_SUCCESS) return Failure(error);
  NewFile out(created);

  LARGE_INTEGER size;
  if (!GetFileSizeEx(in.get(), &size)) return Failure(GetLastError());
  bool grew = false;
  error = CopyBytes(in.get(), out.get(), static_cast<std::uint64_t>(size.QuadPart), &grew);
  if (error == ERROR_SUCCESS && grew) return {FsError::kOther, kGrewReason};
  if (error == ERROR_SUCCESS && !FlushFileBuffers(out.get())) error = GetLastError();
  if (error == ERROR_SUCCESS && before_move_) before_move_();
  // Without ReplaceIfExists the rename fails on a name that is taken, in the
  // same step that would place the file.
  if (error == ERROR_SUCCESS) error = Place(out, to, replace, held_patience_);
  if (error != ERROR_SUCCESS) {
    // A file that appeared meanwhile is left as it is; anything else there is
    // told as what it is.
    if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      const FileTest there = FileExists(destination);
      if (placing == Placing::kIfAbsent && there.regular()) return {};
      if (placing == Placing::kIfAbsent && there.presence == Presence::kNotAFile) {
        return NotAFile(there);
      }
    }
    return Failure(error);
  }
  // Placed: the rename, which the data's flush before it did not cover, is
  // flushed through the file's handle and its folder.
  return Durable(out.get(), to);
}

FsResult Win32FileSystem::KeepFile(const std::string& source, const std::string& destination) {
  const FileTest from_test = FileExists(source);
  if (from_test.presence == Presence::kAbsent) return Failure(ERROR_FILE_NOT_FOUND);
  if (from_test.presence == Presence::kUnknown) return from_test.failure;
  if (from_test.presence == Presence::kNotAFile) return NotAFile(from_test);
  const FileTest to_test = FileExists(destination);
  if (to_test.presence == Presence::kUnknown) return to_test.failure;
  if (!to_test.absent()) return Failure(ERROR_ALREADY_EXISTS);
  // A link (under Wine, a Linux one) would have its second name made for the
  // link itself: its file's bytes are copied.
  const std::wstring to = Wide(destination);
  if (from_test.regular()) {
    if (CreateHardLinkW(to.c_str(), Wide(source).c_str(), nullptr)) {
      return Durable(INVALID_HANDLE_VALUE, to);
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Failure(error);
    // Elsewhere (a file system without hard links: FAT, exFAT; a file with
    // as many names as it may have) the bytes are copied.
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_TOO_MANY_LINKS && error != ERROR_NOT_SAME_DEVICE &&
        error != ERROR_ACCESS_DENIED) {
      return Failure(error);
    }
  }
  return Copy(source, destination, Placing::kAsNew);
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

// ---- One run at a time ------------------------------------------------------

namespace {

// The mutexes this process holds, by name: a mutex is the thread's to take
// again, which must not count as a second hold.
std::mutex held_guard;
std::set<std::wstring> held_names;

// The folder's named mutex, owned by this thread while the object lives.
class FolderMutex : public FolderLock {
 public:
  FolderMutex(HANDLE mutex, std::wstring name) : mutex_(mutex), name_(std::move(name)) {}
  ~FolderMutex() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    const std::lock_guard<std::mutex> hold(held_guard);
    held_names.erase(name_);
  }
  FolderMutex(const FolderMutex&) = delete;
  FolderMutex& operator=(const FolderMutex&) = delete;

 private:
  HANDLE mutex_;
  std::wstring name_;
};

// Eight hex digits.
std::wstring Hex(DWORD value) {
  std::wstring digits(8, L'0');
  for (size_t i = 8; i-- > 0; value >>= 4) digits[i] = L"0123456789ABCDEF"[value & 0xF];
  return digits;
}

FsResult Busy() { return {FsError::kInUse, SystemErrorText(ERROR_LOCK_VIOLATION)}; }

}  // namespace

FsResult Win32FileSystem::LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) {
  // No access asked for, and every kind of sharing: the folder is only looked
  // at, and nobody else's use of it is disturbed.
  const ScopedHandle dir(CreateFileW(Wide(folder).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.valid()) return Failure(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(dir.get(), &info)) return Failure(GetLastError());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Failure(ERROR_DIRECTORY);
  const std::wstring name = L"Global\\Veltrask-folder-" + Hex(info.dwVolumeSerialNumber) + L"-" +
                           Hex(info.nFileIndexHigh) + Hex(info.nFileIndexLow);

  const std::lock_guard<std::mutex> hold(held_guard);
  if (held_names.count(name)) return Busy();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  // A mutex that a run as another user (administrator) made may not be opened:
  // it exists only while that run holds it.
  if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? Busy() : Failure(GetLastError());
  // WAIT_ABANDONED: its owner died holding it, which is a hold let go.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const DWORD error = waited == WAIT_TIMEOUT ? ERROR_SUCCESS : GetLastError();
    CloseHandle(mutex);
    return error == ERROR_SUCCESS ? Busy() : Failure(error);
  }
  held_names.insert(name);
  *lock = std::make_unique<FolderMutex>(mutex, name);
  return {};
}

// ---- sizes and contents ---------------------------------------------------

namespace {

constexpr DWORD kCompareChunk = 128u << 10;  // two buffers that stay in the cache

// Reads up to `size` bytes, fewer only at the end of the file.
bool ReadUpTo(HANDLE file, char* buffer, DWORD size, DWORD* got) {
  *got = 0;
  while (*got < size) {
    DWORD n = 0;
    if (!ReadFile(file, buffer + *got, size - *got, &n, nullptr)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

}  // namespace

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

// Opens the regular files `a` and `b` for SameBytes and BeginsWith, with
// their sizes, and whether they are one file under two names. A folder opens
// without FILE_FLAG_BACKUP_SEMANTICS as access denied; it is told as not
// there, as FileSize tells it.
struct OpenPair {
  FsResult failure;
  std::unique_ptr<ReadHandle> a, b;
  LARGE_INTEGER size_a = {}, size_b = {};
  bool one_file = false;
};

OpenPair OpenBoth(const std::string& a, const std::string& b) {
  OpenPair pair;
  for (const std::string* path : {&a, &b}) {
    const DWORD attributes = GetFileAttributesW(Wide(*path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      pair.failure = Failure(GetLastError());
      return pair;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      pair.failure = Failure(ERROR_FILE_NOT_FOUND);
      return pair;
    }
  }
  pair.a = std::make_unique<ReadHandle>(Wide(a));
  if (!pair.a->valid()) {
    pair.failure = Failure(GetLastError());
    return pair;
  }
  pair.b = std::make_unique<ReadHandle>(Wide(b));
  if (!pair.b->valid()) {
    pair.failure = Failure(GetLastError());
    return pair;
  }
  BY_HANDLE_FILE_INFORMATION ia, ib;
  pair.one_file = GetFileInformationByHandle(pair.a->get(), &ia) &&
                  GetFileInformationByHandle(pair.b->get(), &ib) &&
                  ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                  ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  if (!GetFileSizeEx(pair.a->get(), &pair.size_a) || !GetFileSizeEx(pair.b->get(), &pair.size_b)) {
    pair.failure = Failure(GetLastError());
  }
  return pair;
}

// Whether the next `count` bytes of `fa` and `fb` are the same (*same), read
// in chunks; a file that ends sooner differs.
FsResult SameStart(HANDLE fa, HANDLE fb, std::uint64_t count, bool* same) {
  std::vector<char> ba(kCompareChunk), bb(kCompareChunk);
  for (std::uint64_t done = 0; done < count;) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(kCompareChunk, count - done));
    DWORD na = 0, nb = 0;
    if (!ReadUpTo(fa, ba.data(), want, &na) || !ReadUpTo(fb, bb.data(), want, &nb)) {
      return Failure(GetLastError());
    }
    if (na != nb || na == 0 || std::memcmp(ba.data(), bb.data(), na) != 0) {
      *same = false;
      return {};
    }
    done += na;
  }
  *same = true;
  return {};
}

}  // namespace

FsResult Win32FileSystem::SameBytes(const std::string& a, const std::string& b, bool* same) {
  const OpenPair pair = OpenBoth(a, b);
  if (!pair.failure.ok()) return pair.failure;
  if (pair.one_file) {
    *same = true;  // two names of one file
    return {};
  }
  if (pair.size_a.QuadPart != pair.size_b.QuadPart) {
    *same = false;
    return {};
  }
  bool start = false;
  if (FsResult r = SameStart(pair.a->get(), pair.b->get(),
                             static_cast<std::uint64_t>(pair.size_a.QuadPart), &start);
      !r.ok()) {
    return r;
  }
  // A file that grew while it was read differs.
  char byte;
  DWORD na = 0, nb = 0;
  if (!ReadUpTo(pair.a->get(), &byte, 1, &na) || !ReadUpTo(pair.b->get(), &byte, 1, &nb)) {
    return Failure(GetLastError());
  }
  *same = start && na == 0 && nb == 0;
  return {};
}

FsResult Win32FileSystem::BeginsWith(const std::string& file, const std::string& start,
                                     bool* begins) {
  const OpenPair pair = OpenBoth(file, start);
  if (!pair.failure.ok()) return pair.failure;
  if (pair.size_a.QuadPart <= pair.size_b.QuadPart) {
    *begins = false;
    return {};
  }
  return SameStart(pair.a->get(), pair.b->get(),
                   static_cast<std::uint64_t>(pair.size_b.QuadPart), begins);
}

// ---- Rights and the VirtualStore -------------------------------------------

FsResult Win32FileSystem::ProbeWrite(const std::string& destination) {
  DWORD error = ERROR_FILE_EXISTS;
  for (int n = 1; n <= kMaxTempAttempts; ++n) {
    const std::wstring temp = Wide(TempCopyName(destination, n));
    // A name that is taken, by a folder too, is passed over as CopyFile does.
    if (GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    // DELETE access, which FILE_FLAG_DELETE_ON_CLOSE needs, is also what the
    // copy needs to rename its temporary file into place.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return {};
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return Failure(error);
}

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

}  // namespace veltrask::swap
