// The Linux system calls as the file system's adapter (LinuxFileSystem) uses
// them: its one map from errno to the kinds the player is told apart, what
// stands at a name, descriptors that close themselves, and the flush that makes
// a name in a folder durable. Shared by the adapter's files, each of one
// concern (filesystem_linux.cpp, copy_linux.cpp, new_file_linux.cpp,
// lock_linux.cpp, cleanup_linux.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "files/drives_wine.h"
#include "files/filesystem.h"

namespace veltrask::files {

// The reasons given where the system has no text of its own.
constexpr const char* kNotOnDrive = "The path is neither on a drive nor a full Linux path.";
constexpr const char* kNoFileName = "The path does not name a file.";
constexpr const char* kNotRegular = "Not a regular file.";

// A failure as the user is told it: the kind, and the system's text for the
// error ("No such file or directory").
// - ENOENT, ENOTDIR: kNotFound;
// - EACCES, EPERM, EROFS: kAccessDenied;
// - ENOSPC, EDQUOT, EFBIG (a file over RLIMIT_FSIZE): kNoSpace;
// - EBUSY, ETXTBSY: kInUse;
// - others: kOther.
FsResult Failure(int error);

// A folder on the way that could not be searched for a name in another case:
// one that may not be listed is told so, not as a refused write.
FsResult LookupFailure(int error);

// The failure `error` of a stat or an open of `found`: a name missing after a
// folder on the way could not be searched for another case is that folder's
// failure, not an absence.
FsResult MissingOrFailure(const DiskPath& found, int error);

// True when what stands at `path` (not followed) is marked immutable or
// append-only (chattr +i, +a): neither it nor, for a folder, its names may be
// changed, replaced or removed, by root neither. False where the file system
// does not tell (statx's attributes_mask) or the test fails.
bool Immutable(const std::string& path);

// kImmutable, with kind kFolder for the folder and kRegular for the file.
FsResult ImmutableFailure(bool folder);

// kNotAFile for what stands at `path`, the name itself (lstat) and what it
// leads to (`followed`: its mode after links, or 0 for a link to nothing).
FsResult NotAFile(const std::string& path, mode_t followed);

// Makes the rename in `folder` durable. Fails with kNotDurable, the system's
// text in the reason, when the folder cannot be opened or flushed; a file
// system that has no such flush (EINVAL, ENOTSUP, ENOSYS: some network and
// FUSE ones) is no failure, as nothing more can be done there.
FsResult SyncFolder(const std::string& folder);

// A descriptor, closed when the object goes.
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
bool IdOf(int fd, FileId* id);

// True when the name `path` (not followed, if a link) is the regular file `id`.
bool IsFile(const std::string& path, const FileId& id);

}  // namespace veltrask::files
