// The Linux FileSystem: paths found as Wine finds them (swap/wine_drives.h), and
// files replaced atomically (new bytes in a temporary file beside the
// destination, flushed, then renamed over it; rename(2) within one folder
// replaces the name in one step).
#include "swap/filesystem_wine.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/system_wine.h"
#include "swap/wine_drives.h"

namespace veltrask::swap {
namespace {

constexpr size_t kRangeChunk = 8u << 20;   // per copy_file_range call
constexpr size_t kBufferSize = 1u << 20;  // per read/write round

constexpr const char* kNotOnDrive = "The path is neither on a drive nor a full Linux path.";
constexpr const char* kNoFileName = "The path does not name a file.";
constexpr const char* kNotRegular = "Not a regular file.";
constexpr const char* kCancelled = "The copy was cancelled.";
constexpr const char* kTempReplaced =
    "The temporary copy was removed or replaced by another program.";

// A failure as the user is told it: the kind, and the system's text for the
// error ("No such file or directory").
// - ENOENT, ENOTDIR: kNotFound;
// - EACCES, EPERM, EROFS: kAccessDenied;
// - ENOSPC, EDQUOT, EFBIG (a file over RLIMIT_FSIZE): kNoSpace;
// - EBUSY, ETXTBSY: kInUse;
// - others: kOther.
FsResult Failure(int error) {
  FsError kind = FsError::kOther;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      kind = FsError::kNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      kind = FsError::kAccessDenied;
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      kind = FsError::kNoSpace;
      break;
    case EBUSY:
    case ETXTBSY:
      kind = FsError::kInUse;
      break;
  }
  return {kind, ErrnoText(error)};
}

// A folder on the way that could not be searched for a name in another case:
// one that may not be listed is told so, not as a refused write.
FsResult LookupFailure(int error) {
  FsResult failure = Failure(error);
  if (error == EACCES || error == EPERM) failure.error = FsError::kListDenied;
  return failure;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISLNK(mode)) return FileKind::kLink;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

// kNotAFile for what stands at `path`, the name itself (lstat) and what it
// leads to (`followed`: its mode after links, or 0 for a link to nothing).
FsResult NotAFile(const std::string& path, mode_t followed) {
  struct stat st;
  FsResult result{FsError::kNotAFile, S_ISDIR(followed) ? ErrnoText(EISDIR) : kNotRegular};
  result.target = followed == 0 ? FileKind::kNothing : KindOf(followed);
  result.kind = lstat(path.c_str(), &st) == 0 ? KindOf(st.st_mode) : result.target;
  if (result.kind != FileKind::kLink) result.target = result.kind;
  return result;
}

// Errors by which FICLONE and copy_file_range say they cannot do this pair of
// files (another file system, no support in the kernel or the file system, a
// seccomp filter that refuses the call), not that the copy itself failed. The
// next way of copying picks up where the failed call left off: a failing call
// has copied nothing.
bool CannotCopyThisWay(int error) {
  switch (error) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOTTY:
    case EINVAL:
    case ETXTBSY:
    case EBADF:
    case EPERM:
      return true;
    default:
      return false;
  }
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // 0, or the errno of close(2), which is where some file systems (NFS)
  // report a failed write.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Which file a descriptor or a name is.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
};

// The identity of the open file `fd`; false when fstat fails (errno set).
bool IdOf(int fd, FileId* id) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

// True when the name `path` (not followed, if a link) is the regular file `id`.
bool IsFile(const std::string& path, const FileId& id) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == id.dev &&
         st.st_ino == id.ino;
}

// A name that this run gave its new file, removed when the object goes unless
// kept, and then only while the name is still that file: a name that someone
// else took meanwhile is left to them.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (!path_.empty() && IsFile(path_, id_)) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  void Name(std::string path, const FileId& id) {
    path_ = std::move(path);
    id_ = id;
  }
  const std::string& path() const { return path_; }
  bool named() const { return !path_.empty(); }
  // Still this run's file at its name.
  bool Intact() const { return IsFile(path_, id_); }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  FileId id_;
};

// Errors by which open(O_TMPFILE) says the kernel or the file system makes no
// unnamed files (a kernel before 3.11 opens the folder itself: EISDIR).
bool NoUnnamedFiles(int error) {
  switch (error) {
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EISDIR:
    case EINVAL:
      return true;
    default:
      return false;
  }
}

// A new, unnamed file in `folder` (O_TMPFILE), for writing, or an invalid Fd
// with errno set (EOPNOTSUPP where not `allowed`). Only where it can be given a name later: through
// /proc/self/fd (linkat with AT_EMPTY_PATH needs a capability a player lacks).
Fd OpenUnnamed(const std::string& folder, mode_t mode, bool allowed) {
  if (!allowed || access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return Fd();
  }
  return Fd(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

// Gives the open file `fd` the name `path`, which must be free: 0, EEXIST
// when a file or link has that name, or the errno.
int LinkOpenFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                        : errno;
}

// Makes a new file at the first free TempCopyName(target, n) and names it in
// *guard: the unnamed file `fd` is linked there, or, with `fd` invalid, a new
// file is created there with O_EXCL and opened into *fd. O_EXCL and link(2)
// fail on any name that is taken, a link (even a dangling one) included, so
// the name is always one made here. 0 or the errno.
int NameNewFile(const std::string& target, Fd* fd, TempFile* guard) {
  int error = EEXIST;
  for (int n = 1; n <= kMaxTempAttempts && error == EEXIST; ++n) {
    const std::string temp = TempCopyName(target, n);
    if (fd->valid()) {
      error = LinkOpenFile(fd->get(), temp);
    } else {
      *fd = Fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      error = fd->valid() ? 0 : errno;
    }
    if (error != 0) continue;
    FileId id;
    if (!IdOf(fd->get(), &id)) {
      error = errno;
      unlink(temp.c_str());  // just made by this run: no other can have it
      return error;
    }
    guard->Name(temp, id);
  }
  return error;
}

class Progress {
 public:
  explicit Progress(const std::function<bool(std::uint64_t)>& hook) : hook_(hook) {}
  // False when the copy is to stop.
  bool Report(std::uint64_t copied) {
    reported_ = true;
    return !hook_ || hook_(copied);
  }
  bool reported() const { return reported_; }

 private:
  const std::function<bool(std::uint64_t)>& hook_;
  bool reported_ = false;
};

FsResult Cancelled() { return {FsError::kOther, kCancelled}; }

// Writes all of buffer[0, size) at `offset` of `out`.
FsResult WriteAt(int out, const char* buffer, size_t size, off_t offset) {
  for (size_t done = 0; done < size;) {
    const ssize_t written = pwrite(out, buffer + done, size - done,
                                   offset + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Failure(errno);
    // A regular file never takes zero bytes of a non-empty write without an
    // error; treat it as one rather than loop.
    if (written == 0) return Failure(EIO);
    done += static_cast<size_t>(written);
  }
  return {};
}

// Copies the data segments of `in`, a file of `size` bytes with holes, into
// the empty file `out` at the same offsets, and gives `out` that size: the
// holes stay holes. *unsupported when the file system cannot tell data from
// holes (nothing was written then). Progress counts the offset reached.
FsResult CopySparse(int in, int out, off_t size, Progress& progress, bool* unsupported) {
  std::vector<char> buffer(kBufferSize);
  for (off_t data = 0; data < size;) {
    data = lseek(in, data, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) {
      *unsupported = errno == EINVAL && !progress.reported();
      return *unsupported ? FsResult{} : Failure(errno);
    }
    const off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) return Failure(errno);
    while (data < hole) {
      const size_t want = static_cast<size_t>(std::min<off_t>(hole - data, static_cast<off_t>(kBufferSize)));
      const ssize_t n = pread(in, buffer.data(), want, data);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failure(errno);
      if (n == 0) break;  // the file shrank meanwhile
      if (FsResult w = WriteAt(out, buffer.data(), static_cast<size_t>(n), data); !w.ok()) {
        return w;
      }
      data += n;
      if (!progress.Report(static_cast<std::uint64_t>(data))) return Cancelled();
    }
  }
  if (ftruncate(out, size) != 0) return Failure(errno);
  if (!progress.Report(static_cast<std::uint64_t>(size))) return Cancelled();
  return {};
}

// Copies all of `in` (at offset 0) into the empty file `out`.
FsResult CopyBytes(int in, int out, Progress& progress) {
  if (ioctl(out, FICLONE, in) == 0) {
    struct stat st;
    if (fstat(out, &st) != 0) return Failure(errno);
    return progress.Report(static_cast<std::uint64_t>(st.st_size)) ? FsResult{} : Cancelled();
  }
  if (!CannotCopyThisWay(errno)) return Failure(errno);

  // copy_file_range and read/write would write the holes of a sparse file as
  // zeros: a 2 GiB file of a few blocks would take 2 GiB of disk.
  struct stat st;
  if (fstat(in, &st) != 0) return Failure(errno);
  if (st.st_blocks * 512 < st.st_size) {
    bool unsupported = false;
    FsResult sparse = CopySparse(in, out, st.st_size, progress, &unsupported);
    if (!unsupported) return sparse;
  }

  // With null offsets copy_file_range advances both files' offsets by what it
  // copied, so read/write can carry on from there. It returns 0 at the end of
  // the file, but also on file systems that only pretend to support it
  // (procfs, some FUSE): the read loop below tells the two apart.
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, kRangeChunk, 0);
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      if (!progress.Report(copied)) return Cancelled();
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (CannotCopyThisWay(errno)) break;
    return Failure(errno);
  }

  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return Failure(errno);
      // A regular file never takes zero bytes of a non-empty write without an
      // error; treat it as one rather than loop.
      if (written == 0) return Failure(EIO);
      done += written;
    }
    copied += static_cast<std::uint64_t>(n);
    if (!progress.Report(copied)) return Cancelled();
  }
  if (!progress.reported() && !progress.Report(copied)) return Cancelled();
  return {};
}

// Gives the file `from` the name `to` only where no file has that name, in one
// step: renameat2 with RENAME_NOREPLACE, or where the file system lacks it
// (EINVAL; ENOSYS before Linux 3.15), link(2), which fails on a taken name
// too. Returns 0, EEXIST when a file (or link) is at `to`, or the errno. After
// a link `from` is still there, a second name of the same file.
int PlaceWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Makes the rename in `folder` durable. Fails with kNotDurable, the system's
// text in the reason, when the folder cannot be opened or flushed; a file
// system that has no such flush (EINVAL, ENOTSUP, ENOSYS: some network and
// FUSE ones) is no failure, as nothing more can be done there.
FsResult SyncFolder(const std::string& folder) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int error = dir.valid() ? (fsync(dir.get()) == 0 ? 0 : errno) : errno;
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS) error = 0;
  if (error == 0) return {};
  return {FsError::kNotDurable, ErrnoText(error)};
}

// The checks of a copy's destination `target` before anything is written.
// Wine shows a file without any write bit as FILE_ATTRIBUTE_READONLY. The mode
// is tested, not access(W_OK): for root that reports every file as writable.
// `replace` false: a regular file there is left as it is (*left_as_is), and
// anything else there is kNotAFile. `replace`: a link is replaced, not
// followed; a folder there (or at the end of a link) is kNotAFile.
FsResult CheckDestination(const std::string& target, bool replace, bool* left_as_is) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? FsResult{} : Failure(errno);
  if (!replace) {
    if (!S_ISREG(st.st_mode)) {
      const bool followed = stat(target.c_str(), &st) == 0;
      return NotAFile(target, followed ? st.st_mode : 0);
    }
    *left_as_is = true;
    return {};
  }
  if (stat(target.c_str(), &st) != 0) return {};  // a link to nothing: replaced
  if (S_ISDIR(st.st_mode)) return NotAFile(target, st.st_mode);
  if ((st.st_mode & 0222) == 0) return {FsError::kReadOnly, kReadOnlyReason};
  return {};
}

// Opens the regular file at `path` (links followed) for a copy. O_NONBLOCK
// keeps a FIFO from blocking the open; it changes nothing for a regular file.
// A dangling link (or a loop of links) is kNotAFile, not missing; a read
// refused is kReadDenied.
FsResult OpenSource(const std::string& path, Fd* in) {
  Fd opened(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!opened.valid()) {
    const int error = errno;
    struct stat st;
    if ((error == ENOENT || error == ELOOP) && lstat(path.c_str(), &st) == 0) {
      return NotAFile(path, 0);
    }
    FsResult failure = Failure(error);
    if (error == EACCES || error == EPERM) failure.error = FsError::kReadDenied;
    return failure;
  }
  struct stat st;
  if (fstat(opened.get(), &st) != 0) return Failure(errno);
  if (!S_ISREG(st.st_mode)) return NotAFile(path, st.st_mode);
  *in = std::move(opened);
  return {};
}

}  // namespace

WineFileSystem::WineFileSystem(std::string wine_prefix) : prefix_(std::move(wine_prefix)) {}

FileTest WineFileSystem::FileExists(const std::string& path) {
  const std::optional<DiskPath> found = FindOnDisk(prefix_, path);
  if (!found) return {};
  const std::string on_disk = found->Path();
  struct stat st;
  if (lstat(on_disk.c_str(), &st) == 0) {
    FileTest test;
    test.kind = KindOf(st.st_mode);
    test.target = test.kind;
    if (test.kind == FileKind::kLink) {
      if (stat(on_disk.c_str(), &st) == 0) {
        test.target = KindOf(st.st_mode);
      } else if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        test.target = FileKind::kNothing;  // a dangling link, or a loop of links
      } else {
        return {Presence::kUnknown, Failure(errno)};
      }
    }
    test.presence = test.target == FileKind::kRegular ? Presence::kPresent : Presence::kNotAFile;
    return test;
  }
  // ENOENT after a folder that could not be searched: a name that differs only
  // in case may be there.
  if (errno == ENOENT && found->lookup_error != 0) {
    return {Presence::kUnknown, LookupFailure(found->lookup_error)};
  }
  if (errno == ENOENT || errno == ENOTDIR) return {};
  return {Presence::kUnknown, Failure(errno)};
}

FileTest WineFileSystem::FileExistsUnopened(const std::string& path) { return FileExists(path); }

bool WineFileSystem::FolderExists(const std::string& path) {
  const std::optional<std::string> mapped = LinuxPathOf(prefix_, path);
  struct stat st;
  return mapped && stat(mapped->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FsResult WineFileSystem::CopyFile(const std::string& source, const std::string& destination) {
  return Copy(source, destination, /*replace=*/true);
}

FsResult WineFileSystem::CopyFileIfAbsent(const std::string& source,
                                          const std::string& destination) {
  return Copy(source, destination, /*replace=*/false);
}

FsResult WineFileSystem::Copy(const std::string& source, const std::string& destination,
                              bool replace) {
  const std::optional<DiskPath> from = FindOnDisk(prefix_, source);
  const std::optional<DiskPath> to = FindOnDisk(prefix_, destination);
  if (!from || !to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};
  const std::string target = to->Path();

  bool left_as_is = false;
  if (FsResult checked = CheckDestination(target, replace, &left_as_is); !checked.ok()) {
    return checked;
  }
  if (left_as_is) return {};
  Fd in;
  if (FsResult opened = OpenSource(from->Path(), &in); !opened.ok()) return opened;

  // The new file stays open from its making to its placing. Where it can, it
  // has no name until it is whole: nobody else can open, replace or remove it.
  Fd out = OpenUnnamed(to->Folder(), 0666, unnamed_files_);  // mode 0666 is narrowed by the umask
  if (!out.valid() && !NoUnnamedFiles(errno)) return Failure(errno);
  const bool unnamed = out.valid();
  TempFile guard;
  if (!unnamed) {
    if (const int error = NameNewFile(target, &out, &guard); error != 0) return Failure(error);
  }

  Progress progress(progress_);
  FsResult copied = CopyBytes(in.get(), out.get(), progress);
  if (!copied.ok()) return copied;
  if (fsync(out.get()) != 0) return Failure(errno);
  FileId id;
  if (!IdOf(out.get(), &id)) return Failure(errno);

  if (unnamed && !replace) {
    // Linked straight to the destination's name, which fails where it is taken.
    const int error = LinkOpenFile(out.get(), target);
    if (error == EEXIST) return {};  // a file appeared meanwhile: left as it is
    if (error != 0) return Failure(error);
    guard.Name(target, id);  // a copy that cannot be closed cleanly goes again
    if (const int closed = out.Close(); closed != 0) return Failure(closed);
    guard.Keep();
    SyncFolder(to->Folder());
    return {};
  }
  if (unnamed) {
    if (const int error = NameNewFile(target, &out, &guard); error != 0) return Failure(error);
  }
  if (const int closed = out.Close(); closed != 0) return Failure(closed);
  // What is renamed is what was written here, never what another took the
  // name for.
  if (!guard.Intact()) return {FsError::kOther, kTempReplaced};
  if (!replace) {
    // The guard removes the temporary name: placed by link(2), it is a
    // second name of the file; by rename, it is gone already.
    const int error = PlaceWithoutReplacing(guard.path(), target);
    if (error == EEXIST) return {};  // a file appeared meanwhile: left as it is
    if (error != 0) return Failure(error);
    return SyncFolder(to->Folder());
  }
  if (rename(guard.path().c_str(), target.c_str()) != 0) return Failure(errno);
  guard.Keep();
  return SyncFolder(to->Folder());
}

void WineFileSystem::RemoveLeftoverCopies(const std::string& folder,
                                           const std::vector<std::string>& destinations) {
  const std::optional<std::string> mapped = LinuxPathOf(prefix_, folder);
  if (!mapped) return;
  // Names are looked at and removed relative to the folder opened once, so a
  // link swapped in for the folder meanwhile cannot send the removals elsewhere.
  Fd dir_fd(open(mapped->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return;
  // closedir closes the descriptor it reads: it gets a copy of its own.
  const int listing = fcntl(dir_fd.get(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    if (IsLeftoverCopy(entry->d_name, destinations, NameCase::kSuffixExact)) {
      leftovers.push_back(entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : leftovers) {
    struct stat st;
    if (fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(dir_fd.get(), name.c_str(), 0);
    }
  }
}

// ---- One run at a time ------------------------------------------------------

namespace {

// The folder's flock(2), held by its open descriptor.
class FlockedFolder : public FolderLock {
 public:
  explicit FlockedFolder(Fd fd) : fd_(std::move(fd)) {}

 private:
  Fd fd_;  // closing it lets the lock go
};

// What flock(2) says where the file system keeps no locks (some network and
// FUSE file systems): the hold cannot be had there.
bool NoLocksHere(int error) {
  switch (error) {
    case ENOLCK:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EINVAL:
    case EBADF:
    case ENOSYS:
      return true;
    default:
      return false;
  }
}

}  // namespace

FsResult WineFileSystem::LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) {
  const std::optional<std::string> mapped = LinuxPathOf(prefix_, folder);
  if (!mapped) return {FsError::kNotFound, kNotOnDrive};
  Fd dir(open(mapped->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Failure(errno);
  int result;
  do {
    result = flock(dir.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) return {FsError::kInUse, ErrnoText(error)};
    if (!NoLocksHere(error)) return Failure(error);
    // Nothing to hold: the run goes on as it did before locks were asked for.
  }
  *lock = std::make_unique<FlockedFolder>(std::move(dir));
  return {};
}

// ---- sizes and contents ---------------------------------------------------

namespace {

constexpr size_t kCompareChunk = 1u << 20;

// Opens the regular file that `win` names, for reading; its status in *st.
FsResult OpenRegular(const std::string& prefix, const std::string& path, Fd* fd,
                     struct stat* st) {
  const std::optional<std::string> mapped = LinuxPathOf(prefix, path);
  if (!mapped) return {FsError::kNotFound, kNotOnDrive};
  // O_NONBLOCK keeps a FIFO from blocking the open.
  Fd opened(open(mapped->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!opened.valid()) return Failure(errno);
  if (fstat(opened.get(), st) != 0) return Failure(errno);
  if (S_ISDIR(st->st_mode)) return {FsError::kNotFound, ErrnoText(EISDIR)};
  if (!S_ISREG(st->st_mode)) return {FsError::kNotFound, kNotRegular};
  *fd = std::move(opened);
  return {};
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t ReadUpTo(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

FsResult WineFileSystem::FileSize(const std::string& path, std::uint64_t* size) {
  const std::optional<std::string> mapped = LinuxPathOf(prefix_, path);
  if (!mapped) return {FsError::kNotFound, kNotOnDrive};
  struct stat st;
  if (stat(mapped->c_str(), &st) != 0) return Failure(errno);
  if (S_ISDIR(st.st_mode)) return {FsError::kNotFound, ErrnoText(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {FsError::kNotFound, kNotRegular};
  *size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

FsResult WineFileSystem::SameBytes(const std::string& a, const std::string& b, bool* same) {
  Fd fa, fb;
  struct stat sa, sb;
  if (FsResult r = OpenRegular(prefix_, a, &fa, &sa); !r.ok()) return r;
  if (FsResult r = OpenRegular(prefix_, b, &fb, &sb); !r.ok()) return r;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
    *same = true;
    return {};
  }
  if (sa.st_size != sb.st_size) {
    *same = false;
    return {};
  }
  std::vector<char> ba(kCompareChunk), bb(kCompareChunk);
  for (;;) {
    const ssize_t na = ReadUpTo(fa.get(), ba.data(), ba.size());
    if (na < 0) return Failure(errno);
    const ssize_t nb = ReadUpTo(fb.get(), bb.data(), bb.size());
    if (nb < 0) return Failure(errno);
    // A file that grew or shrank while it was read differs.
    if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) {
      *same = false;
      return {};
    }
    if (na == 0) break;
  }
  *same = true;
  return {};
}

// ---- Rights and the VirtualStore -------------------------------------------

FsResult WineFileSystem::ProbeWrite(const std::string& destination) {
  const std::optional<DiskPath> to = FindOnDisk(prefix_, destination);
  if (!to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};
  {
    // An unnamed file goes when it is closed, and by then it was nobody's.
    const Fd unnamed = OpenUnnamed(to->Folder(), 0600, unnamed_files_);
    if (unnamed.valid()) return {};
    if (!NoUnnamedFiles(errno)) return Failure(errno);
  }
  Fd file;
  TempFile guard;  // removes the name made here
  if (const int error = NameNewFile(to->Path(), &file, &guard); error != 0) return Failure(error);
  return {};
}

std::optional<std::string> WineFileSystem::VirtualStoreFolder(const std::string&) {
  return std::nullopt;
}

}  // namespace veltrask::swap
