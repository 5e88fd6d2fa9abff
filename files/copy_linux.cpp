// The copy engine of the Linux file system: the checks of a copy's source and
// destination, the bytes copied by the fastest way the file system offers,
// and the placing of the copy (a rename over the destination, or a name made
// only where none is), each flushed to the disk.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/system_posix.h"
#include "files/filesystem_linux.h"
#include "files/new_file_linux.h"
#include "files/system_linux.h"

namespace veltrask::files {
namespace {

constexpr size_t kRangeChunk = 2u << 20;   // per copy_file_range call
constexpr size_t kBufferSize = 1u << 20;  // per read/write round

constexpr const char* kCancelled = "The copy was cancelled.";
constexpr const char* kTempReplaced =
    "The temporary copy was removed or replaced by another program.";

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

// Starts the writing to the disk of the `count` bytes of `out` at `offset`,
// without waiting for it, so that the disk writes one chunk while the next is
// copied and the flush at the end (fsync, which still makes the copy durable)
// waits for little more than the last chunk. Advice only: a file system that
// has no such call, or fails it, leaves all the writing to the flush.
void StartWriting(int out, std::uint64_t offset, std::uint64_t count) {
  (void)sync_file_range(out, static_cast<off_t>(offset), static_cast<off_t>(count),
                        SYNC_FILE_RANGE_WRITE);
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
      StartWriting(out, copied, static_cast<std::uint64_t>(n));
      copied += static_cast<std::uint64_t>(n);
      if (!progress.Report(copied)) return Cancelled();
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (CannotCopyThisWay(errno)) break;
    return Failure(errno);
  }

  // Only a copy that copy_file_range did not finish needs a buffer: 1 MiB
  // made and cleared for nothing costs a page fault for each of its pages.
  std::vector<char> buffer(copied < static_cast<std::uint64_t>(size) ? kBufferSize : 0);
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
    StartWriting(out, copied, static_cast<std::uint64_t>(n));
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

namespace {

// A copy that LinuxFileSystem::Make made and flushed: the new file, open from
// its making to its placing, unnamed or under its temporary name (`guard`),
// which goes with this object unless Place placed it.
class MadeCopy : public PreparedCopy {
 public:
  MadeCopy(Fd out, bool unnamed, Placing placing, std::string target, std::string folder)
      : out_(std::move(out)),
        unnamed_(unnamed),
        placing_(placing),
        target_(std::move(target)),
        folder_(std::move(folder)) {}
  Fd& out() { return out_; }
  TempFile& guard() { return guard_; }
  FsResult Place() override;

 private:
  Fd out_;
  TempFile guard_;
  bool unnamed_;
  Placing placing_;
  std::string target_;
  std::string folder_;
};

FsResult MadeCopy::Place() {
  FileId id;
  if (!IdOf(out_.get(), &id)) return Failure(errno);
  const bool replace = placing_ == Placing::kReplace;
  if (unnamed_ && !replace) {
    // Linked straight to the destination's name, which fails where it is taken.
    const int error = LinkOpenFile(out_.get(), target_);
    if (error == EEXIST) return Taken(target_, placing_);  // something appeared meanwhile
    if (error != 0) return Failure(error);
    guard_.Name(target_, id);  // a copy that cannot be closed cleanly goes again
    if (const int closed = out_.Close(); closed != 0) return Failure(closed);
    guard_.Keep();
    return SyncFolder(folder_);
  }
  if (unnamed_) {
    if (const int error = NameNewFile(target_, &out_, &guard_); error != 0) return Failure(error);
  }
  if (const int closed = out_.Close(); closed != 0) return Failure(closed);
  // What is renamed is what was written here, never what another took the
  // name for.
  if (!guard_.Intact()) return {FsError::kOther, kTempReplaced};
  if (!replace) {
    // The guard removes the temporary name: placed by link(2), it is a
    // second name of the file; by rename, it is gone already.
    const int error = PlaceWithoutReplacing(guard_.path(), target_);
    if (error == EEXIST) return Taken(target_, placing_);  // something appeared meanwhile
    if (error != 0) return Failure(error);
    return SyncFolder(folder_);
  }
  if (rename(guard_.path().c_str(), target_.c_str()) != 0) {
    const int error = errno;
    // A file marked meanwhile, or a mark that the checks could not see.
    if (error == EPERM && Immutable(target_)) return ImmutableFailure(/*folder=*/false);
    return Failure(error);
  }
  guard_.Keep();
  return SyncFolder(folder_);
}

}  // namespace

FsResult LinuxFileSystem::CopyFile(const std::string& source, const std::string& destination) {
  return Copy(source, destination, Placing::kReplace);
}

FsResult LinuxFileSystem::MakeCopy(const std::string& source, const std::string& destination,
                                   std::unique_ptr<PreparedCopy>* prepared) {
  return Make(source, destination, Placing::kReplace, prepared);
}

FsResult LinuxFileSystem::CopyFileIfAbsent(const std::string& source,
                                          const std::string& destination) {
  return Copy(source, destination, Placing::kIfAbsent);
}

FsResult LinuxFileSystem::Copy(const std::string& source, const std::string& destination,
                              Placing placing) {
  std::unique_ptr<PreparedCopy> made;
  FsResult result = Make(source, destination, placing, &made);
  if (!result.ok() || made == nullptr) return result;
  return made->Place();
}

FsResult LinuxFileSystem::Make(const std::string& source, const std::string& destination,
                              Placing placing, std::unique_ptr<PreparedCopy>* prepared) {
  const std::optional<DiskPath> from = Find(source);
  const std::optional<DiskPath> to = Find(destination);
  if (!from || !to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};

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
  auto made =
      std::make_unique<MadeCopy>(std::move(out), unnamed, placing, to->Path(), to->Folder());
  if (!unnamed) {
    if (const int error = NameNewFile(to->Path(), &made->out(), &made->guard()); error != 0) {
      return Failure(error);
    }
  }
  const int fd = made->out().get();

  // The bytes go to the new file and are flushed; it stays unnamed (or under
  // its temporary name) until it is placed.
  Progress progress(progress_);
  FsResult copied = CopyBytes(in.get(), fd, size, progress);
  if (copied.ok() && fsync(fd) != 0) copied = Failure(errno);
  if (!copied.ok()) return copied;  // the new file goes with `made`
  *prepared = std::move(made);
  return {};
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

FsResult LinuxFileSystem::KeepFile(const std::string& source, const std::string& destination) {
  const std::optional<DiskPath> from = Find(source);
  const std::optional<DiskPath> to = Find(destination);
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

}  // namespace veltrask::files
