// The file system's port: the file operations the scene swap and the locator
// need, on Windows-style paths, each with its contract, and the policy every
// adapter shares written once above its primitives (the comparison of two
// files over OpenToRead, the wait for a folder's lock over LockFolder).
//
// Paths are UTF-8 Windows paths ("C:\Games\X\FRONTEND\PLATFORMS\PlatformCrib.BIN").
// Each platform maps them onto its own files: Windows directly, Linux through
// the drives of a Wine prefix (files/drives_wine.h); on Linux an absolute Linux
// path ("/home/p/Games/X/FRONTEND\PLATFORMS\") names a folder on the disk
// itself. Abstract so that tests can stand in for the disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "files/temp_copy.h"

namespace veltrask::files {

// What stands at a name (base/path.h).
using veltrask::FileKind;

// Why an operation failed, in the few kinds the user is told apart.
enum class FsError {
  kNone,
  kNotFound,      // the source, or a folder on a path, does not exist
  kAccessDenied,  // the system refused the write (rights, a read-only folder)
  kReadOnly,      // the destination file is marked read-only
  kInUse,         // another program holds the destination open
  kNoSpace,       // the disk is full
  kReadDenied,    // the system refused to read the source (its read right)
  kListDenied,    // a folder on the path may not be listed (its read right), so a
                  // name in another letter case could not be looked for
  kNotAFile,      // something that is not a regular file stands at a name that
                  // must be one (a folder, a FIFO, a device)
  kNotDurable,    // the copy is in place, but it or its folder could not be flushed
                  // to disk after the rename: it may not survive a power cut
  kExists,        // something stands at a name that must be free (KeepFile)
  kImmutable,     // Linux: the file or its folder is marked immutable or append-only
                  // (chattr +i, +a), which not even root may change
  kNoWriteMode,   // Linux: the destination file's mode has no write bit
  kOther,
};

// How long a copy waits for another program to let go of the file it
// replaces (FileSystem::CopyFile).
constexpr std::chrono::milliseconds kHeldFilePatience{3000};

// The reasons given with kReadOnly and kNoWriteMode.
constexpr const char* kReadOnlyReason = "The file is marked read-only.";
constexpr const char* kNoWriteModeReason = "The file has no write permission.";
// The reason given with kOther for a source that held more bytes than its size
// when the copy began: a file that grows, or one that reads on without end (a
// file in /proc). The copy is refused rather than made of a moving file.
constexpr const char* kGrewReason =
    "The file held more bytes than its size when the copy began (it grew, or it reads on "
    "without end).";

struct FsResult {
  FsError error = FsError::kNone;
  std::string reason;  // the system's own text for the failure, in UTF-8
  // kNotAFile: what stands at the name (see FileTest's kind and target);
  // kImmutable: what is marked, the destination file (kRegular) or its folder
  // (kFolder).
  FileKind kind = FileKind::kNothing;
  FileKind target = FileKind::kNothing;

  bool ok() const { return error == FsError::kNone; }
  // The copy is in place (kNotDurable or ok), whatever else is told of it.
  bool placed() const { return ok() || error == FsError::kNotDurable; }
  // The system refused the write: the failure that the right to write in the
  // folder, or a run as administrator, can end.
  bool refused() const { return error == FsError::kAccessDenied; }
};

// What a test for a file found. A test that could not be made is told apart
// from "absent": a copy that it guards must not be made.
enum class Presence {
  kAbsent,     // nothing at the name, or a folder on the way missing
  kPresent,    // a regular file, after links are followed
  kNotAFile,   // something else: a folder, a FIFO, a device, a link to one or to nothing
  kUnknown,    // the test could not be made (rights, a failing disk or network)
};

struct FileTest {
  Presence presence = Presence::kAbsent;
  FsResult failure;  // kUnknown: why, with the system's text
  // Not kUnknown: what stands at the name itself, and for a kLink what the
  // links lead to in the end (kNothing: a dangling link).
  FileKind kind = FileKind::kNothing;
  FileKind target = FileKind::kNothing;

  bool present() const { return presence == Presence::kPresent; }
  bool absent() const { return presence == Presence::kAbsent; }
  // A regular file at the name itself, not a link: the only thing that can be
  // a backup Veltrask made (it never makes links).
  bool regular() const { return present() && kind != FileKind::kLink; }
};

// Why the system refuses to write in a folder, as far as it can be told
// without writing there (FileSystem::WhyWriteRefused), for the player who has
// to change it.
struct WriteRefusal {
  // The system that decided, whose remedies apply.
  enum class System {
    kWindows,  // Windows: the folder's rights (its access control list)
    kLinux,    // the Linux build: the mount, the folder's owner and mode
    kWine,     // the Windows build under Wine: Linux decided, for Wine's process
  };
  enum class Why {
    kNotKnown,       // no more is known than the system's reason
    kReadOnlyMount,  // Linux: the folder lies on a read-only mount, at `mount_point`
    kOtherOwner,     // Linux: another user, `owner`, owns the folder
    kNoWriteMode,    // Linux: the folder is this user's, but its mode has no write bit
  };
  System system = System::kWindows;
  Why why = Why::kNotKnown;
  std::string mount_point;  // kReadOnlyMount: the folder where that mount begins
  // kOtherOwner: the folder's owner, by name from the password database
  // (empty where it has none) and by id.
  std::string owner;
  long owner_id = -1;
  // The Linux build: the user this process runs as, the same way.
  std::string user;
  long user_id = -1;
  // The folder as the system underneath names it on the disk, where it is
  // known: the Linux build, its real path; under Wine, its Linux path. Empty
  // otherwise.
  std::string disk_folder;
};

// A run's hold on a folder (FileSystem::LockFolder). Destroying it lets the
// folder go; so does the end of the process, however it ends.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// A regular file open for reading (FileSystem::OpenToRead); closed when the
// object goes.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The next bytes of the file, at most `size`, into `buffer`: *got says how
  // many, 0 only at the end of the file. A read that fails is the system's
  // kind and reason (*got is then unchanged).
  virtual FsResult Read(char* buffer, std::size_t size, std::size_t* got) = 0;
  // True only when the system tells that this file and `other`, of the same
  // size, keep their bytes in the very same blocks of one disk at the same
  // offsets (blocks shared by a reflink), so that they hold the same bytes
  // without a read. False whenever that cannot be told for sure; nothing is
  // read and neither file's offset moves.
  virtual bool SameBlocksAs(const FileReader& other) const {
    (void)other;
    return false;
  }
};

// Which file a name leads to: two names of one file (hard links, or two paths
// to it) have the same identity. Unknown where the system did not tell.
struct FileIdentity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  bool SameAs(const FileIdentity& other) const {
    return known && other.known && volume == other.volume && index == other.index;
  }
};

// What FileSystem::OpenToRead opened.
struct OpenedFile {
  std::unique_ptr<FileReader> reader;
  std::uint64_t size = 0;  // the file's size when it was opened
  FileIdentity identity;
};

// A copy made by FileSystem::MakeCopy and not yet placed. Destroying it
// unplaced drops it: its temporary copy, if one was made, is removed (or,
// unnamed, goes with its handle) and nothing is left of it in the folder.
// Used by one thread at a time, and destroyed before its file system.
class PreparedCopy {
 public:
  virtual ~PreparedCopy() = default;
  // Places the copy over its destination, at most once, with CopyFile's
  // guarantees and results from the rename on (the default: CopyFile's in
  // full, made now). The copy is gone afterwards, placed or not.
  virtual FsResult Place() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What stands at path (see FileTest): the name itself is looked at without
  // following a link, and a link is then followed to tell whether it leads
  // to a regular file. Never opens what it finds for its data (a FIFO would
  // block), but may open a handle on it that reads no data (Windows: to tell a
  // Linux link under Wine from a file), and such a handle can stand in the
  // way of another program's replace of the file there: a run asks this of a
  // name in the game's folder only while it holds the folder's lock
  // (LockFolder).
  virtual FileTest FileExists(const std::string& path) = 0;

  // Whether a file stands at path, told from what the system keeps of the
  // name (its attributes, lstat and stat) with nothing opened, so that the
  // look can disturb no other run: it may be asked without the folder's
  // lock. As FileExists, but a link whose end the system tells only through
  // an open handle (Windows: a reparse point that is no folder) counts as
  // kPresent, kind kLink, target kRegular, as what it may lead to; what it
  // really is, is looked at with FileExists under the lock before anything is
  // written. kAbsent, kNotAFile and kUnknown (with the system's reason) as
  // FileExists says them, as far as the attributes tell.
  virtual FileTest FileExistsUnopened(const std::string& path) = 0;

  // True when a folder exists at path (a trailing backslash is allowed); false
  // otherwise, also when the test cannot be made.
  virtual bool FolderExists(const std::string& path) = 0;

  // Copies the file at source to destination, replacing a destination file that
  // exists. Where the system refuses to replace a destination that another
  // program holds open (Windows: also a refusal told as access denied, which
  // a handle that shares everything brings too), the replace is asked again
  // after pauses that grow (10, 20, 40 ... ms, at most 320 ms) for up to
  // kHeldFilePatience; still refused then, the copy fails with kInUse where
  // the file is held open, and with the system's answer otherwise. Nothing is
  // ever written through the held file or into it. The copy is atomic: the bytes go to a new temporary file beside the
  // destination (TempCopyName in files/temp_copy.h; a file already at such a
  // name is never opened, written or removed), which is flushed to disk and
  // then renamed over it, so after a failure or a crash at any moment the
  // destination is wholly as before or a byte-for-byte copy of the source. A temporary file that
  // could not be finished is removed; only a process killed part way leaves
  // one behind (see RemoveLeftoverCopies). The copy is a normal (writable) file.
  // Fails without touching the destination when the source does not exist
  // (kNotFound), when it is no regular file after links are followed
  // (kNotAFile, with what stands there: a folder, a FIFO, a device, a link to
  // one or to nothing) or may not be read (kReadDenied), when the destination
  // is read-only or in use, a folder (kNotAFile), or when its folder cannot be
  // written. The copy takes the bytes the source had when the copy began, as
  // many as its size then: a source that holds more (it grows, or reads on
  // without end) fails the copy (kOther, kGrewReason). ok means durable: the
  // copy's data and its name are on the disk (a flush that fails after the
  // rename is kNotDurable, the copy in place).
  virtual FsResult CopyFile(const std::string& source, const std::string& destination) = 0;

  // The first step of a copy in two, for a caller that has more to check
  // before the copy may replace `destination`: makes the copy that CopyFile
  // would place, as far as it can without placing it, and stores it in
  // *prepared (PreparedCopy::Place places it). Nothing is renamed over
  // `destination`, nor written to it: until Place, it is wholly as before.
  // The default, for the Windows build and stand-ins, makes nothing and fails
  // nothing here: *prepared records the request, and Place copies as CopyFile
  // does, so the copy is made only after the caller's checks. An adapter that
  // overrides it makes the temporary copy here, flushed to disk, and fails as
  // CopyFile fails before its rename (a missing source: kNotFound); a failure
  // leaves *prepared unchanged and no temporary copy behind, and ok always
  // sets it. This file system's other methods may be called on another thread
  // while MakeCopy runs.
  virtual FsResult MakeCopy(const std::string& source, const std::string& destination,
                            std::unique_ptr<PreparedCopy>* prepared);

  // As CopyFile, but the copy never replaces a file: it is renamed into place
  // only where no file exists, in one step of the system's (a file that
  // appears meanwhile cannot be overwritten). A file found at the destination,
  // before the copy or at the rename, is left as it is and the copy is
  // discarded; that is not a failure. Anything else there that is no regular
  // file (a link, a folder, a FIFO, a device) is one: kNotAFile, with its kind.
  virtual FsResult CopyFileIfAbsent(const std::string& source, const std::string& destination) = 0;

  // Keeps the bytes that the regular file at `source` holds now under the new
  // name `destination` in the same folder, leaving `source` as it is: a
  // second name of the same file (a hard link) where the file system has
  // them, else a copy made as CopyFileIfAbsent makes one. A later CopyFile over
  // `source` then replaces only that name. Nothing that stands at
  // `destination`, of any kind, is ever replaced: kExists, with the system's
  // text. ok means durable, as for CopyFile: the data and the new name are on
  // the disk (kNotDurable when a flush after the name was made failed: the
  // name is there). Fails as CopyFile does for its source.
  virtual FsResult KeepFile(const std::string& source, const std::string& destination) = 0;

  // The names of the entries in `folder` (a trailing backslash is allowed), as
  // they are on disk, "." and ".." left out, in the folder's own order, stored
  // in *names. Fails with the system's kind and reason when the folder cannot
  // be listed to its end (kListDenied: it may not be read); *names is then
  // unchanged.
  virtual FsResult ListFolder(const std::string& folder, std::vector<std::string>* names) = 0;

  // Removes the temporary copies that runs cut short (the process killed, the
  // machine stopped) left in `folder` (a trailing backslash is allowed): every
  // regular file there whose name IsLeftoverCopy of one of the names in
  // `destinations`, compared as the adapter's system compares names. A file at
  // such a name is taken to be one of ours, whoever made it: only a caller that
  // holds the folder's lock (LockFolder) may ask, as then no other run can be
  // writing one. Links, folders and
  // all other names are left alone, and so is the folder itself.
  // Best effort, nothing is reported: a file that cannot be removed, or a
  // folder that cannot be read, stays as it is, which does no harm (CopyFile
  // takes the next free name).
  virtual void RemoveLeftoverCopies(const std::string& folder,
                                    const std::vector<std::string>& destinations) = 0;

  // The size in bytes of the regular file at `path` (links followed), stored in
  // *size. Fails with kNotFound when there is no file there (none at all, a
  // folder, a folder on the way missing), and with the system's kind and reason
  // when it cannot be told; *size is then unchanged.
  virtual FsResult FileSize(const std::string& path, std::uint64_t* size) = 0;

  // Opens the regular file at `path` (links followed) for reading, while
  // others may read, write and delete it (a running game may hold it open):
  // its reader, its size and its identity in *opened. Fails as FileSize does
  // when there is no regular file there (a folder, a FIFO or a device is
  // kNotFound, and is never waited on), and with the system's kind and reason
  // when it cannot be opened (kInUse when another program holds it without
  // letting it be read); *opened is then unchanged. A run opens files of the
  // game's folder only while it holds the folder's lock (see FileExists).
  virtual FsResult OpenToRead(const std::string& path, OpenedFile* opened) = 0;

  // Whether the regular files at `a` and `b` hold the same bytes, stored in
  // *same: true at once for two names of one file (FileIdentity), false
  // without a read for files of different sizes, true without a read for
  // files whose blocks are the same (FileReader::SameBlocksAs); otherwise both are read from
  // the start, in chunks of 64 KiB, and reading stops at the first
  // difference; a file that holds more bytes than its size when it was opened
  // (it grew meanwhile) differs. Fails as OpenToRead when either file cannot
  // be opened, and with the system's kind and reason when one cannot be read;
  // *same is then unchanged. Neither file is written. Written once, over
  // OpenToRead; a stand-in may record or fail it.
  virtual FsResult SameBytes(const std::string& a, const std::string& b, bool* same);

  // Whether the regular file at `file` holds more bytes than the one at
  // `start` and begins with all of them, stored in *begins: `start` is then a
  // copy of `file` cut short. Only the first bytes of `file` are read, as many
  // as `start` holds. Fails as SameBytes; *begins is then unchanged.
  virtual FsResult BeginsWith(const std::string& file, const std::string& start, bool* begins);

  // --- One run at a time ---

  // Takes this process's exclusive hold on the folder `folder` (a trailing
  // backslash is allowed), at once or not at all: ok, with *lock set, when no
  // other hold on the folder exists; kInUse, with the system's text, when one
  // does (another run, or another lock of this process: a second hold on the
  // same folder is refused wherever it is asked from); any other error when the
  // hold cannot be asked for (the folder is missing or cannot be opened). *lock
  // is unchanged on failure. The hold is advisory: it keeps out only those who
  // ask for it, and nothing in the folder is written or made for it. The same
  // folder reached by two paths (links, drives of a Wine prefix, letter case
  // where the system ignores it) is one folder. The hold lasts until *lock is
  // destroyed or the process ends, killed too.
  virtual FsResult LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) = 0;

  // --- Rights, asked before anything is written ---

  // Whether this process may make the temporary copy that CopyFile would make
  // for `destination`: creates the first free "<destination>.veltrask-<n>.tmp"
  // as a new file, empty, and removes it again. ok when it could; otherwise
  // the error as CopyFile maps it (kAccessDenied: the folder may not be
  // written). Nothing else is written, and a file already at such a name is
  // never touched. A process killed in between leaves the empty file, which
  // RemoveLeftoverCopies takes for one of its own.
  virtual FsResult ProbeWrite(const std::string& destination) = 0;

  // Why writes in `folder` (a trailing backslash is allowed) were refused
  // (FsResult::refused), as far as the folder and its mount tell it: only
  // looks, writes nothing. Asked after a refusal, for the message; a folder
  // that cannot be looked at gives kNotKnown. The default, for stand-ins:
  // kNotKnown on Windows, nothing more known.
  virtual WriteRefusal WhyWriteRefused(const std::string& folder) {
    (void)folder;
    return {};
  }

  // --- The system underneath ---

  // Where this process runs under Wine (the Windows build on Linux): `path`
  // as Linux names it ("/home/u/.wine/drive_c/Games/NFS" for
  // "C:\Games\NFS"; a folder without a final separator), as Wine maps the
  // drives. Empty elsewhere, and where Wine cannot map it.
  virtual std::string PathUnderWine(const std::string& path) {
    (void)path;
    return {};
  }

  // --- The VirtualStore ---

  // Where Windows puts the files that a program running without a manifest,
  // not elevated, writes in `folder`, and where such a program then reads them
  // from in place of the files in `folder`: the current user's
  // "%LOCALAPPDATA%\VirtualStore\" followed by the path of `folder` without its
  // drive, ending in a backslash. Only for a folder inside one that Windows
  // virtualizes (Program Files, in both views on 64-bit Windows, ProgramData
  // and Windows); nullopt for every other folder, and where the platform
  // virtualizes nothing. Only computes the name: the folder need not exist.
  virtual std::optional<std::string> VirtualStoreFolder(const std::string& folder) = 0;
};

// How long a run waits for another run's hold on the game's folder to end
// before it gives up.
constexpr std::chrono::milliseconds kLockPatience{3000};

// Takes the lock on `folder` (FileSystem::LockFolder), asking again every
// 50 ms while another run holds it, for up to `patience`. The last answer: ok
// with *lock set, kInUse when the patience ran out, or why the lock could not
// be asked for.
FsResult LockWaiting(FileSystem& fs, const std::string& folder, std::chrono::milliseconds patience,
                     std::unique_ptr<FolderLock>* lock);

}  // namespace veltrask::files
