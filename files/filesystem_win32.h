// The Windows build's FileSystem, over the wide Win32 file functions. Its
// methods are written in files of one concern each: filesystem_win32.cpp (what
// stands at a name, listings, sizes, the opening for the comparison),
// copy_win32.cpp (the copies), new_file_win32.cpp (new files at temporary
// names, the write probe), lock_win32.cpp, cleanup_win32.cpp,
// virtual_store_win32.cpp and refusal_win32.cpp (Wine underneath, and why a
// folder refuses the write), over system_win32.h.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/filesystem.h"

namespace veltrask::files {

enum class Placing : int;  // how Copy places its copy (the .cpp)

class Win32FileSystem : public FileSystem {
 public:
  // GetFileAttributesExW tells a folder and a reparse point (a link, a
  // junction: kLink) without following it; what a link leads to, and what a
  // name is that Wine will not give attributes for (ERROR_INVALID_PARAMETER: a
  // FIFO, a device), is told by a handle opened without access to the data
  // (GetFileType, GetFileInformationByHandle), which waits on no FIFO. Wine
  // shows a Linux symbolic link as what it leads to: a name whose handle's
  // final path (GetFinalPathNameByHandleW) is not its folder's final path and
  // the name is told as a link. A dangling Linux link is no file at all under
  // Wine (kAbsent). kAbsent also for file, path, name and drive not found (and
  // ERROR_DIRECTORY, a file where a folder of the path would be); kUnknown for
  // every other error (access denied on the way, a network path that does not
  // answer).
  FileTest FileExists(const std::string& path) override;
  // GetFileAttributesExW alone: a reparse point that is no folder is kLink to
  // a kRegular; one with the folder attribute (a junction, a folder's link)
  // kLink to a kFolder; a name Wine gives no attributes for
  // (ERROR_INVALID_PARAMETER: a FIFO, a device) kNotAFile of kind kOther.
  // A Linux link to a file looks like a file here (kRegular), a dangling one
  // like nothing (kAbsent), as Wine shows them.
  FileTest FileExistsUnopened(const std::string& path) override;
  bool FolderExists(const std::string& path) override;

  // The copy is written to a new file at the first free TempCopyName(
  // destination, n), made with CREATE_NEW and opened without sharing, so no
  // other program can open, rename or remove it; it stays open from its making
  // to its placing. The source is read in chunks of 1 MiB while others may
  // read, write and delete it, as many bytes as its size when the copy began
  // (GetFileSizeEx): a byte past them fails the copy (kOther, kGrewReason).
  // The copy is flushed (FlushFileBuffers), then renamed over the destination
  // through its own handle (SetFileInformationByHandle, FileRenameInfo with
  // ReplaceIfExists), so what is placed is always the file written here. The
  // rename is then made durable: FlushFileBuffers of the file's handle again,
  // and of a handle to its folder (backup semantics, GENERIC_WRITE) where the
  // system allows one (Wine turns both into fsync(2), of the file and of the
  // folder); a flush that fails once the copy is in place is kNotDurable. A copy that fails is deleted
  // through its handle (FileDispositionInfo) and leaves no file; only a killed
  // process leaves its temporary behind (RemoveLeftoverCopies).
  // The rename has POSIX semantics where the system offers them
  // (FileRenameInfoEx with FILE_RENAME_FLAG_POSIX_SEMANTICS; Wine 8 does not,
  // and gets FileRenameInfo), so that a holder that lets others delete the
  // file does not stop it. A replace refused as access denied or a sharing or
  // lock violation is asked again as FileSystem::CopyFile says, for up to the
  // held-file patience (kHeldFilePatience unless SetHeldFilePatience set
  // another); a refusal for rights is only told after it too.
  // A failure carries its kind (Failure in the .cpp maps the codes) and the
  // system's text for its code. A destination that another program holds open
  // is kInUse, also where the system refuses the rename as access denied. The
  // source is looked at first (FileExists): missing is kNotFound, anything but
  // a regular file (links followed) kNotAFile, before a read could wait on a
  // FIFO; a source that may not be read is kReadDenied. A folder at the
  // destination is kNotAFile.
  FsResult CopyFile(const std::string& source, const std::string& destination) override;

  // As CopyFile, renamed without ReplaceIfExists, which fails on a name that
  // is taken (ERROR_ALREADY_EXISTS): the copy is then deleted and the file
  // there left as it is. A regular file found at the destination is not
  // tested for its read-only mark; anything else there (FileExists: a link, a
  // folder, ...) is kNotAFile.
  FsResult CopyFileIfAbsent(const std::string& source, const std::string& destination) override;

  // CreateHardLinkW, which fails on a name that is taken, then the folder's
  // flush as after a copy; where the file system has no hard links (FAT,
  // exFAT) or refuses one, and for a source that is a link, a copy as
  // CopyFileIfAbsent makes one, a name taken then failing it.
  FsResult KeepFile(const std::string& source, const std::string& destination) override;

  // FindFirstFileExW and FindNextFileW, whose end must be
  // ERROR_NO_MORE_FILES: any other code is the failure (access denied:
  // kListDenied).
  FsResult ListFolder(const std::string& folder, std::vector<std::string>* names) override;

  // Names compare as NameCase::kIgnored, as Windows compares file names (a
  // name that differs from CopyFile's only in case is the same name to the
  // system, and takes CopyFile's place all the same). Folders and reparse
  // points (links) are left alone. A leftover marked read-only (earlier
  // versions' copies carried a read-only source's attribute over) loses the
  // mark and is removed.
  void RemoveLeftoverCopies(const std::string& folder,
                            const std::vector<std::string>& destinations) override;

  // FileSize: GetFileAttributesExW; a folder, a FIFO or a device is kNotFound.
  // OpenToRead opens the file for reading while letting others read, write
  // and delete it (a running game may hold it open), after its attributes
  // said it is no folder; its size is GetFileSizeEx's, its identity the
  // volume and file index. Errors map as CopyFile's.
  FsResult FileSize(const std::string& path, std::uint64_t* size) override;
  FsResult OpenToRead(const std::string& path, OpenedFile* opened) override;
  // A mutex named "Global\Veltrask-folder-<volume serial>-<file index>" after
  // the folder's identity (GetFileInformationByHandle), so every path to the
  // folder (another drive letter, a short name, another case) names the same
  // one, in every session. Held by the calling thread, which must also destroy
  // the lock. A mutex whose owner died is abandoned (WAIT_ABANDONED) and taken
  // as free; one that this process holds already is refused as another
  // process's is, and so is one that may not be opened (ERROR_ACCESS_DENIED:
  // a run as another user holds it): kInUse. The system lets it go when the
  // process ends. A folder that cannot be opened fails with the code mapped as
  // CopyFile maps it; a file in its place with ERROR_DIRECTORY.
  FsResult LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) override;

  // CreateFileW(CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE): the file goes when its
  // handle closes, also when the process is killed. Errors map as CopyFile's.
  FsResult ProbeWrite(const std::string& destination) override;

  // The virtualized folders are the known folders ProgramFiles, ProgramFilesX86,
  // ProgramData and Windows, and the native Program Files of 64-bit Windows,
  // which a 32-bit process cannot get as a known folder (ProgramFilesX64) and
  // finds in the environment variable ProgramW6432 that WOW64 sets for it.
  // Paths compare without regard to case, whole components only, after short
  // (8.3) names of an existing folder are made long. The VirtualStore is under
  // the known folder LocalAppData.
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override;

  // Windows: kNotKnown, the folder's rights. Under Wine (ntdll exports
  // wine_get_version) Linux decided: kWine, with the folder's Linux path
  // (PathUnderWine); Wine tells a read-only mount, another owner and a
  // missing write bit all as access denied, and shows neither the mount nor
  // the owner. In refusal_win32.cpp.
  WriteRefusal WhyWriteRefused(const std::string& folder) override;

  // Under Wine, kernel32's wine_get_unix_file_name; empty on Windows.
  std::string PathUnderWine(const std::string& path) override;

  // For tests: called once the copy is made and flushed, just before it is
  // renamed into place. An empty hook does nothing.
  void SetBeforeMove(std::function<void()> hook) { before_move_ = std::move(hook); }

  // For tests: how long CopyFile asks again to replace a destination that is
  // held open (kHeldFilePatience until set).
  void SetHeldFilePatience(std::chrono::milliseconds patience) { held_patience_ = patience; }

 private:
  FsResult Copy(const std::string& source, const std::string& destination, Placing placing);

  std::function<void()> before_move_;
  std::chrono::milliseconds held_patience_ = kHeldFilePatience;
};

}  // namespace veltrask::files
