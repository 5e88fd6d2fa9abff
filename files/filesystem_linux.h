// The Linux build's FileSystem, for players who run the game under Wine:
// paths are Windows paths on a Wine prefix's drives or absolute Linux paths,
// found on the disk as Wine finds them (files/drives_wine.h), and files are
// replaced atomically with the Linux system calls. Its methods are written in
// files of one concern each: filesystem_linux.cpp (what stands at a name,
// listings, sizes, the opening for the comparison), copy_linux.cpp (the
// copies), new_file_linux.cpp (new files at temporary names, the write
// probe), lock_linux.cpp, cleanup_linux.cpp, refusal_linux.cpp (why a folder
// refuses the write), over system_linux.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/drives_wine.h"
#include "files/filesystem.h"

namespace veltrask::files {

enum class Placing : int;  // how Copy places its copy (the .cpp)

class LinuxFileSystem : public FileSystem {
 public:
  // `wine_prefix` is the prefix's folder (the one that holds dosdevices/ and
  // system.reg); trailing slashes are ignored. Empty: no prefix, and only
  // Linux paths are understood. Every path below is found as FindOnDisk finds
  // it: a drive path of this prefix ("C:\Games\X\...") or an absolute Linux
  // path ("/home/p/Games/X/FRONTEND\PLATFORMS\..."); any other path does not
  // map. The folders on the way to a name are looked up once for the life of
  // the object (FolderMappings), and again when one is not there; the name
  // itself is looked at anew by every call.
  explicit LinuxFileSystem(std::string wine_prefix);

  // lstat(2) tells what stands at the name, stat(2) where a link leads (a
  // dangling link or a loop of links: target kNothing). kAbsent as well for a
  // path that does not map and for "file\" with a trailing separator.
  // kUnknown when either fails otherwise than with ENOENT or ENOTDIR, and when
  // a folder on the way could not be searched for a name in another case
  // (kListDenied where it may not be listed).
  FileTest FileExists(const std::string& path) override;
  // FileExists itself, which opens no file (lstat and stat; only folders on
  // the way are read, for names in another letter case).
  FileTest FileExistsUnopened(const std::string& path) override;
  // A folder, after links are followed; a trailing separator is allowed.
  bool FolderExists(const std::string& path) override;

  // The copy is made in a new file in the destination's folder, kept open from
  // its making to its placing. Where the file system makes unnamed files
  // (O_TMPFILE, and /proc/self/fd to name them by) it has no name while the
  // bytes go: CopyFileIfAbsent links it straight to the destination's name
  // (linkat fails on a taken name), CopyFile links it to the first free
  // TempCopyName (n = 1, 2, ...; the destination name as it is on disk) once
  // it is whole and renames that over the destination. Elsewhere (EOPNOTSUPP,
  // EISDIR, EINVAL) it is created at the first free TempCopyName with O_EXCL.
  // Either way a file or link that is already at such a name is never opened,
  // written or removed (the next n is tried), and a temporary name is renamed
  // or removed only while it is still the file written here (lstat against
  // fstat: device and inode): one that another program removed or took
  // meanwhile fails the copy (kOther) and is left as it is. A copy that ends,
  // well or not, leaves none; what a killed run left is removed by
  // RemoveLeftoverCopies.
  //
  // The bytes go by the fastest way the file system offers: a reflink (FICLONE)
  // where it can share blocks, else copy_file_range, else read and write. A
  // source with holes (fewer blocks than its size needs) is copied by its data
  // segments (SEEK_DATA, SEEK_HOLE), so that the copy has the same holes and
  // takes as much disk as the source. The disk's writing of each chunk copied
  // by copy_file_range or read and write (2 and 1 MiB) is started at once
  // (sync_file_range, SYNC_FILE_RANGE_WRITE), so that it overlaps the next. The
  // copy is flushed (fsync), renamed over the destination and the folder is
  // flushed. The new file gets the mode 0666 less the umask, whatever the
  // source's mode. If the destination is a link, the link is replaced, not
  // the file it points to.
  //
  // Failures, each leaving the destination as it was and no temporary file:
  // - a path that does not map, or a destination that names no file (a drive
  //   root, a trailing separator): kNotFound;
  // - the destination without a write bit for anyone ((st_mode & 0222) == 0,
  //   how Wine shows FILE_ATTRIBUTE_READONLY): kNoWriteMode, checked before
  //   anything is written, also when running as root;
  // - the destination, or its folder, marked immutable or append-only (statx's
  //   attributes; chattr +i, +a), which the system refuses even root as EPERM:
  //   kImmutable, checked before anything is written and at the rename;
  // - a name missing after a folder on the way could not be searched for it in
  //   another case (FindOnDisk's lookup_error): that folder's failure, not an
  //   absence (kListDenied where it may not be listed);
  // - a source that holds more than its size when the copy began: kOther,
  //   kGrewReason (the bytes past that size are never copied);
  // - the destination is a folder, or a link to one: kNotAFile;
  // - the source is missing: kNotFound; a folder, a FIFO, a device, a dangling
  //   link or a link to one of those: kNotAFile, with its kind; not to be read
  //   (EACCES, EPERM): kReadDenied;
  // - errors from the system: the kind that Failure in the .cpp gives for the
  //   errno, with the system's text for it ("No such file or directory").
  // Once the rename has happened the copy is in place; a folder that then
  // cannot be opened or flushed is kNotDurable (a file system that has no such
  // flush at all, EINVAL or ENOTSUP, is no failure). ok: the data was flushed
  // before the rename and the folder after it.
  FsResult CopyFile(const std::string& source, const std::string& destination) override;

  // As CopyFile up to the rename, which is renameat2(RENAME_NOREPLACE), or
  // link(2) and the removal of the temporary name where the file system lacks
  // that; neither replaces a name that is taken, a link's included. A regular
  // file found at the destination is not tested for its read-only mark; a
  // link (even one to a regular file), a folder, a FIFO or a device there is
  // kNotAFile, found with lstat(2) before anything is written. A name found
  // taken at the placing (EEXIST) is looked at again: a regular file there is
  // left as it is; nothing there is a failure (EEXIST's text), as the copy was
  // not placed. The folder is flushed after the placing, by either way; a
  // flush that fails is kNotDurable.
  FsResult CopyFileIfAbsent(const std::string& source, const std::string& destination) override;

  // CopyFile up to the rename: the bytes go into the new, still unnamed (or
  // temporarily named) file, which is flushed, so that what the caller checks
  // meanwhile on another thread costs no time of its own. Place names an
  // unnamed copy and renames it over the destination as CopyFile does; a copy
  // dropped unplaced is removed.
  FsResult MakeCopy(const std::string& source, const std::string& destination,
                    std::unique_ptr<PreparedCopy>* prepared) override;

  // A hard link to the opened source (linkat through /proc/self/fd, so the
  // file linked is the regular file checked), then fsync of the source, whose
  // bytes another program may have left unflushed, and of the folder. Where
  // the file cannot have a second name there (EXDEV, EPERM from
  // protected_hardlinks for a file that is not the player's, EMLINK, no hard
  // links on the file system) the bytes are copied as CopyFileIfAbsent
  // copies them, the name taken then kExists.
  FsResult KeepFile(const std::string& source, const std::string& destination) override;

  // readdir(3), errno cleared before each call, so that an error part way is
  // told from the end of the folder; errors map as for a folder that could not
  // be searched (kListDenied for EACCES and EPERM).
  FsResult ListFolder(const std::string& folder, std::vector<std::string>* names) override;

  // Names compare as NameCase::kSuffixExact: the names on disk may differ in
  // case from the names the swap gives (CopyFile keeps the on-disk name of a
  // destination that exists), the ending is CopyFile's own. A link at
  // such a name is a link, not a regular file, and is not followed or removed.
  void RemoveLeftoverCopies(const std::string& folder,
                            const std::vector<std::string>& destinations) override;

  // flock(2) LOCK_EX | LOCK_NB on the folder itself, opened O_RDONLY |
  // O_DIRECTORY, held by that descriptor: nothing is made in the folder. The
  // lock is on the folder's inode, so every path to it (links, the drives of
  // any Wine prefix, a bind mount) meets the same lock; another descriptor of
  // this process is refused as another process is (EWOULDBLOCK: kInUse). The
  // kernel lets it go when the descriptor closes or the process dies. Where the
  // file system keeps no locks (flock fails with ENOLCK, EOPNOTSUPP, EINVAL,
  // EBADF or ENOSYS: some network and FUSE file systems) the hold is given but
  // excludes nobody. A folder that cannot be opened (missing, no read right)
  // fails with the errno as CopyFile maps it.
  FsResult LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) override;

  // An unnamed file (O_TMPFILE) in the folder, closed again; where the file
  // system has none, as CopyFile: O_CREAT | O_EXCL, then unlink while the name
  // is still that file; the errors map as CopyFile's. Whether the
  // folder may be written is the system's answer for this process (root may
  // write on any folder but one on a read-only mount).
  FsResult ProbeWrite(const std::string& destination) override;

  // The folder's real path (realpath(3)), then statvfs(3): a read-only
  // mount (ST_RDONLY), with the mount point that /proc/self/mounts lists for
  // it; else, for a process that is not root, stat(2): a folder of another
  // user (its name from the password database), or this user's without the
  // write bit. In refusal_linux.cpp.
  WriteRefusal WhyWriteRefused(const std::string& folder) override;

  // Always nullopt: Wine virtualizes no folder, so the game under Wine reads
  // the files in its own folder.
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override;

  // The Linux path of `path`, found as FindOnDisk finds it (with this file
  // system's mappings of the folders on the way), or nullopt when it does not
  // map.
  std::optional<std::string> LinuxPath(const std::string& path);

  // For tests: false makes the copies and the write probe use named
  // temporary files from the start, as where the file system has no unnamed
  // ones.
  void SetUnnamedFiles(bool allowed) { unnamed_files_ = allowed; }

  // For tests: called as the bytes go, with the number copied so far, after
  // each chunk of at most 8 MiB (a reflink reports the whole file at once) and
  // at least once per copy, also an empty one. Returning false stops the copy as a failure:
  // kOther, reason "The copy was cancelled.". An empty hook does nothing.
  void SetCopyProgress(std::function<bool(std::uint64_t copied)> hook) {
    progress_ = std::move(hook);
  }

  // The path is found as FindOnDisk finds it; a path that does not map is
  // kNotFound. Links are followed; a folder or another kind of file is
  // kNotFound. A name missing after a folder on the way could not be searched
  // is that folder's failure, as for FileExists. OpenToRead opens the file
  // with O_NONBLOCK (a FIFO is never waited on) and tells it by fstat after
  // the open; its identity is the device and inode.
  FsResult FileSize(const std::string& path, std::uint64_t* size) override;
  FsResult OpenToRead(const std::string& path, OpenedFile* opened) override;

 private:
  // Make, then the copy's Place; a copy left as it is (kIfAbsent) is ok.
  FsResult Copy(const std::string& source, const std::string& destination, Placing placing);
  // The copy made and flushed, in *prepared; ok with *prepared unchanged where
  // a regular file at the destination is left as it is (kIfAbsent).
  FsResult Make(const std::string& source, const std::string& destination, Placing placing,
                std::unique_ptr<PreparedCopy>* prepared);
  // FindOnDisk of `path` in this prefix, over the folders this file system
  // has found before (FolderMappings): in one run the folders on the way to
  // the game's files are looked up once.
  std::optional<DiskPath> Find(const std::string& path);

  std::string prefix_;
  std::mutex folders_guard_;  // the mappings are shared by the threads that use this object
  FolderMappings folders_;
  std::function<bool(std::uint64_t)> progress_;
  bool unnamed_files_ = true;
};

}  // namespace veltrask::files
