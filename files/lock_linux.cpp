// One run at a time in a folder, on Linux: flock(2) on the folder itself.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <memory>

#include "base/system_posix.h"
#include "files/filesystem_linux.h"
#include "files/system_linux.h"

namespace veltrask::files {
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

FsResult LinuxFileSystem::LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) {
  const std::optional<std::string> mapped = LinuxPath(folder);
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

}  // namespace veltrask::files
