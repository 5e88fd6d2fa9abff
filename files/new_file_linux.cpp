// New files at temporary names, and the write probe, which makes one and
// removes it again.
#include "files/new_file_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include "files/filesystem_linux.h"
#include "files/temp_copy.h"

namespace veltrask::files {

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

Fd OpenUnnamed(const std::string& folder, mode_t mode, bool allowed) {
  if (!allowed || access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return Fd();
  }
  return Fd(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

int LinkOpenFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                        : errno;
}

int NameNewFile(const std::string& target, Fd* fd, TempFile* guard) {
  int error = EEXIST;
  AtFirstFreeTempName(target, [&](const std::string& temp) {
    if (fd->valid()) {
      error = LinkOpenFile(fd->get(), temp);
    } else {
      *fd = Fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      error = fd->valid() ? 0 : errno;
    }
    if (error == EEXIST) return NameTry::kTaken;
    if (error != 0) return NameTry::kFailed;
    FileId id;
    if (!IdOf(fd->get(), &id)) {
      error = errno;
      unlink(temp.c_str());  // just made by this run: no other can have it
      return NameTry::kFailed;
    }
    guard->Name(temp, id);
    return NameTry::kMade;
  });
  return error;
}

FsResult LinuxFileSystem::ProbeWrite(const std::string& destination) {
  const std::optional<DiskPath> to = Find(destination);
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

}  // namespace veltrask::files
