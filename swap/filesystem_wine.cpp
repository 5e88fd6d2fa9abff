// The Linux FileSystem: paths found as Wine finds them (swap/drives_wine.h), and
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

#include "base/system_posix.h"
#include "swap/drives_wine.h"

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

// True when what stands at `path` (not followed) is marked immutable or
// append-only (chattr +i, +a): neither it nor, for a folder, its names may be
// changed, replaced or removed, by root neither. False where the file system
// does not tell (statx's attributes_mask) or the test fails.
bool Immutable(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &sx) != 0) return false;
  const std::uint64_t marks = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (sx.stx_attributes & sx.stx_attributes_mask & marks) != 0;
}

// kImmutable, with kind kFolder for the folder and kRegular for the file.
FsResult ImmutableFailure(bool folder) {
  FsResult result{FsError::kImmutable, folder ? "The folder is marked immutable or append-only."
                                              : "The file is marked immutable or append-only."};
  result.kind = folder ? FileKind::kFolder : FileKind::kRegular;
  return result;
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
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) return Failure(errno);
    hole = std::min(hole, size);  // what the file grew by is not copied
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

// The size the source had when its copy began, bounding the copy: a source
// that holds more past it (it grew, or it reads on without end, as a file in
// /proc does) is refused.
FsResult Grew() { return {FsError::kOther, kGrewReason}; }

// True when `in` has no byte at `size`; false, with *failure set, when it has
// one (Grew) or cannot be read there.
bool EndsAt(int in, off_t size, FsResult* failure) {
  char byte;
  for (;;) {
    const ssize_t n = pread(in, &byte, 1, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    *failure = n < 0 ? Failure(errno) : Grew();
    return false;
  }
}

// Copies the `size` bytes of `in` (at offset 0; its size when the copy began)
// into the empty file `out`. A source with more bytes than that fails the
// copy (Grew); one that ends sooner (it shrank meanwhile) is copied as far as
// it goes.
FsResult CopyBytes(int in, int out, off_t size, Progress& progress) {
  if (ioctl(out, FICLONE, in) == 0) {
    // The clone is the whole file as it is now, in one step.
    struct stat st;
    if (fstat(out, &st) != 0) return Failure(errno);
    if (st.st_size > size) return Grew();
    return progress.Report(static_cast<std::uint64_t>(st.st_size)) ? FsResult{} : Cancelled();
  }
  if (!CannotCopyThisWay(errno)) return Failure(errno);

  // copy_file_range and read/write would write the holes of a sparse file as
  // zeros: a 2 GiB file of a few blocks would take 2 GiB of disk.
  struct stat st;
  if (fstat(in, &st) != 0) return Failure(errno);
  if (st.st_blocks * 512 < size) {
    bool unsupported = false;
    FsResult sparse = CopySparse(in, out, size, progress, &unsupported);
    if (!unsupported) {
      if (sparse.ok()) EndsAt(in, size, &sparse);
      return sparse;
    }
  }

  // With null offsets copy_file_range advances both files' offsets by what it
  // copied, so read/write can carry on from there. It returns 0 at the end of
  // the file, but also on file systems that only pretend to support it
  // (procfs, some FUSE): the read loop below tells the two apart.
  const auto left = [&](std::uint64_t copied, size_t chunk) {
    return static_cast<size_t>(std::min<std::uint64_t>(chunk, static_cast<std::uint64_t>(size) - copied));
  };
  std::uint64_t copied = 0;
  while (copied < static_cast<std::uint64_t>(size)) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, left(copied, kRangeChunk), 0);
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
  while (copied < static_cast<std::uint64_t>(size)) {
    const ssize_t n = read(in, buffer.data(), left(copied, buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(errno);
    if (n == 0) break;  // the file shrank meanwhile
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
  FsResult end;
  if (!EndsAt(in, size, &end)) return end;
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

}  // namespace

// How a copy is placed at its destination.
enum class Placing : int {
  kReplace,   // over what is there (CopyFile)
  kIfAbsent,  // only where no file is; a regular file there is left as it is
  kAsNew,     // only where nothing is; anything there fails the copy (kExists)
};

namespace {

// The checks of a copy's destination `to` before anything is written.
// Wine shows a file without any write bit as FILE_ATTRIBUTE_READONLY. The mode
// is tested, not access(W_OK): for root that reports every file as writable.
// kIfAbsent: a regular file there is left as it is (*left_as_is), and
// anything else there is kNotAFile. kAsNew: anything there is kExists.
// kReplace: a link is replaced, not followed; a folder there (or at the end of
// a link) is kNotAFile. A name missing after a folder on the way could not be
// searched for another case may be there all the same: the lookup's failure.
// A folder, or a file to replace, marked immutable or append-only is
// kImmutable, which the system would refuse as a missing right.
FsResult CheckDestination(const DiskPath& to, Placing placing, bool* left_as_is) {
  const std::string target = to.Path();
  if (Immutable(to.Folder())) return ImmutableFailure(/*folder=*/true);
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return Failure(errno);
    return to.lookup_error != 0 ? LookupFailure(to.lookup_error) : FsResult{};
  }
  if (placing == Placing::kAsNew) return {FsError::kExists, ErrnoText(EEXIST)};
  if (placing == Placing::kIfAbsent) {
    if (!S_ISREG(st.st_mode)) {
      const bool followed = stat(target.c_str(), &st) == 0;
      return NotAFile(target, followed ? st.st_mode : 0);
    }
    *left_as_is = true;
    return {};
  }
  if (stat(target.c_str(), &st) != 0) return {};  // a link to nothing: replaced
  if (S_ISDIR(st.st_mode)) return NotAFile(target, st.st_mode);
  if ((st.st_mode & 0222) == 0) return {FsError::kNoWriteMode, kNoWriteModeReason};
  if (Immutable(target)) return ImmutableFailure(/*folder=*/false);
  return {};
}

// What a name found taken at the placing (EEXIST) holds: a regular file, left
// as it is (ok) where a copy is placed only where no file is; anything else
// there, kNotAFile with its kind; nothing at all (it went meanwhile, or the
// system's answer was wrong), EEXIST with the system's text, as the copy was
// not placed.
FsResult Taken(const std::string& target, Placing placing) {
  if (placing == Placing::kAsNew) return {FsError::kExists, ErrnoText(EEXIST)};
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return Failure(EEXIST);
  if (S_ISREG(st.st_mode)) return {};
  const bool followed = stat(target.c_str(), &st) == 0;
  return NotAFile(target, followed ? st.st_mode : 0);
}

// Opens the regular file at `from` (links followed) for a copy, its size in
// *size. O_NONBLOCK keeps a FIFO from blocking the open; it changes nothing
// for a regular file. A dangling link (or a loop of links) is kNotAFile, not
// missing; a read refused is kReadDenied; a name missing after a folder on the
// way could not be searched, the lookup's failure.
FsResult OpenSource(const DiskPath& from, Fd* in, off_t* size) {
  const std::string path = from.Path();
  Fd opened(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!opened.valid()) {
    const int error = errno;
    struct stat st;
    if ((error == ENOENT || error == ELOOP) && lstat(path.c_str(), &st) == 0) {
      return NotAFile(path, 0);
    }
    if (error == ENOENT && from.lookup_error != 0) return LookupFailure(from.lookup_error);
    FsResult failure = Failure(error);
    if (error == EACCES || error == EPERM) failure.error = FsError::kReadDenied;
    return failure;
  }
  struct stat st;
  if (fstat(opened.get(), &st) != 0) return Failure(errno);
  if (!S_ISREG(st.st_mode)) return NotAFile(path, st.st_mode);
  *in = std::move(opened);
  *size = st.st_size;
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
  return Copy(source, destination, Placing::kReplace);
}

FsResult WineFileSystem::CopyFileIfAbsent(const std::string& source,
                                          const std::string& destination) {
  return Copy(source, destination, Placing::kIfAbsent);
}

FsResult WineFileSystem::Copy(const std::string& source, const std::string& destination,
                              Placing placing) {
  const std::optional<DiskPath> from = FindOnDisk(prefix_, source);
  const std::optional<DiskPath> to = FindOnDisk(prefix_, destination);
  if (!from || !to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};
  const std::string target = to->Path();
  const bool replace = placing == Placing::kReplace;

  bool left_as_is = false;
  if (FsResult checked = CheckDestination(*to, placing, &left_as_is); !checked.ok()) {
    return checked;
  }
  if (left_as_is) return {};
  Fd in;
  off_t size = 0;
  if (FsResult opened = OpenSource(*from, &in, &size); !opened.ok()) return opened;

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
  FsResult copied = CopyBytes(in.get(), out.get(), size, progress);
  if (!copied.ok()) return copied;
  if (fsync(out.get()) != 0) return Failure(errno);
  FileId id;
  if (!IdOf(out.get(), &id)) return Failure(errno);

  if (unnamed && !replace) {
    // Linked straight to the destination's name, which fails where it is taken.
    const int error = LinkOpenFile(out.get(), target);
    if (error == EEXIST) return Taken(target, placing);  // something appeared meanwhile
    if (error != 0) return Failure(error);
    guard.Name(target, id);  // a copy that cannot be closed cleanly goes again
    if (const int closed = out.Close(); closed != 0) return Failure(closed);
    guard.Keep();
    return SyncFolder(to->Folder());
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
    if (error == EEXIST) return Taken(target, placing);  // something appeared meanwhile
    if (error != 0) return Failure(error);
    return SyncFolder(to->Folder());
  }
  if (rename(guard.path().c_str(), target.c_str()) != 0) {
    const int error = errno;
    // A file marked meanwhile, or a mark that the checks could not see.
    if (error == EPERM && Immutable(target)) return ImmutableFailure(/*folder=*/false);
    return Failure(error);
  }
  guard.Keep();
  return SyncFolder(to->Folder());
}

namespace {

// Errors by which link(2) says this file cannot have a second name here (the
// file system has no hard links, or another file system holds the file, or the
// kernel's protected_hardlinks refuses a file that is not the player's, or the
// file has as many names as it may have), not that the folder refuses a name.
bool NoHardLinkHere(int error) {
  switch (error) {
    case EXDEV:
    case EPERM:
    case EMLINK:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EINVAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

FsResult WineFileSystem::KeepFile(const std::string& source, const std::string& destination) {
  const std::optional<DiskPath> from = FindOnDisk(prefix_, source);
  const std::optional<DiskPath> to = FindOnDisk(prefix_, destination);
  if (!from || !to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};
  bool left_as_is = false;
  if (FsResult checked = CheckDestination(*to, Placing::kAsNew, &left_as_is); !checked.ok()) {
    return checked;
  }
  Fd in;
  off_t size = 0;
  if (FsResult opened = OpenSource(*from, &in, &size); !opened.ok()) return opened;
  // The file opened, which is the regular file checked, gets the second name.
  const int error = LinkOpenFile(in.get(), to->Path());
  if (error == EEXIST) return {FsError::kExists, ErrnoText(EEXIST)};
  if (error != 0 && !NoHardLinkHere(error)) return Failure(error);
  if (error != 0) return Copy(source, destination, Placing::kAsNew);
  // Its bytes were written by another program, which may not have flushed
  // them; fsync flushes a file opened for reading as well.
  if (fsync(in.get()) != 0) return {FsError::kNotDurable, ErrnoText(errno)};
  return SyncFolder(to->Folder());
}

FsResult WineFileSystem::ListFolder(const std::string& folder, std::vector<std::string>* names) {
  const std::optional<DiskPath> found = FindOnDisk(prefix_, folder);
  if (!found) return {FsError::kNotFound, kNotOnDrive};
  const int error = ListNames(found->Path(), names);
  if (error == 0) return {};
  if (error == ENOENT && found->lookup_error != 0) return LookupFailure(found->lookup_error);
  return LookupFailure(error);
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

constexpr size_t kCompareChunk = 128u << 10;  // two buffers that stay in the cache

// The failure `error` of a stat or an open of `found`: a name missing after a
// folder on the way could not be searched for another case is that folder's
// failure, not an absence.
FsResult MissingOrFailure(const DiskPath& found, int error) {
  if (error == ENOENT && found.lookup_error != 0) return LookupFailure(found.lookup_error);
  return Failure(error);
}

// Opens the regular file that `win` names, for reading; its status in *st.
FsResult OpenRegular(const std::string& prefix, const std::string& path, Fd* fd,
                     struct stat* st) {
  const std::optional<DiskPath> found = FindOnDisk(prefix, path);
  if (!found) return {FsError::kNotFound, kNotOnDrive};
  // O_NONBLOCK keeps a FIFO from blocking the open.
  Fd opened(open(found->Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!opened.valid()) return MissingOrFailure(*found, errno);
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
  const std::optional<DiskPath> found = FindOnDisk(prefix_, path);
  if (!found) return {FsError::kNotFound, kNotOnDrive};
  struct stat st;
  if (stat(found->Path().c_str(), &st) != 0) return MissingOrFailure(*found, errno);
  if (S_ISDIR(st.st_mode)) return {FsError::kNotFound, ErrnoText(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {FsError::kNotFound, kNotRegular};
  *size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

namespace {

// Whether the next `count` bytes of `fa` and `fb` are the same (*same), read
// in chunks; a file that ends sooner differs.
FsResult SameStart(int fa, int fb, std::uint64_t count, bool* same) {
  std::vector<char> ba(kCompareChunk), bb(kCompareChunk);
  for (std::uint64_t done = 0; done < count;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kCompareChunk, count - done));
    const ssize_t na = ReadUpTo(fa, ba.data(), want);
    if (na < 0) return Failure(errno);
    const ssize_t nb = ReadUpTo(fb, bb.data(), want);
    if (nb < 0) return Failure(errno);
    if (na != nb || na == 0 || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) {
      *same = false;
      return {};
    }
    done += static_cast<std::uint64_t>(na);
  }
  *same = true;
  return {};
}

}  // namespace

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
  bool start = false;
  if (FsResult r = SameStart(fa.get(), fb.get(), static_cast<std::uint64_t>(sa.st_size), &start);
      !r.ok()) {
    return r;
  }
  // A file that grew while it was read differs.
  char byte;
  *same = start && ReadUpTo(fa.get(), &byte, 1) == 0 && ReadUpTo(fb.get(), &byte, 1) == 0;
  return {};
}

FsResult WineFileSystem::BeginsWith(const std::string& file, const std::string& start,
                                    bool* begins) {
  Fd ff, fs;
  struct stat sf, ss;
  if (FsResult r = OpenRegular(prefix_, file, &ff, &sf); !r.ok()) return r;
  if (FsResult r = OpenRegular(prefix_, start, &fs, &ss); !r.ok()) return r;
  if (sf.st_size <= ss.st_size) {
    *begins = false;
    return {};
  }
  return SameStart(ff.get(), fs.get(), static_cast<std::uint64_t>(ss.st_size), begins);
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
