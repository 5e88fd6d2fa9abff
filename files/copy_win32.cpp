// The scene files are replaced the way Windows replaces a file safely: the new
// bytes are written to a temporary file in the same folder and renamed over the
// old one. ReplaceFileW is not used: Wine implements it by deleting the original
// before it moves the new file in, which leaves a moment with no file at all.
#include "files/filesystem_win32.h"
#include "files/new_file_win32.h"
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

// How a copy is placed at its destination.
enum class Placing : int {
  kReplace,   // over what is there (CopyFile)
  kIfAbsent,  // only where no file is; a regular file there is left as it is
  kAsNew,     // only where nothing is; anything there fails the copy (kExists)
};

namespace {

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
  const ScopedHandle in(OpenForReading(from));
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
  DWORD error = ERROR_SUCCESS;
  HANDLE created = CreateAtFirstFreeName(destination, GENERIC_WRITE | DELETE,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, &error);
  if (created == INVALID_HANDLE_VALUE) return Failure(error);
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

}  // namespace veltrask::files
