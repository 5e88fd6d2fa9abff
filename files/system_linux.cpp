/*
 * Turns errno values and stat results into the FsResult given to the user, and tells files apart
 * by device and inode. Failure holds the single errno switch; LookupFailure and MissingOrFailure
 * go through it and change the answer only for trouble in a folder on the way. Each error code
 * comes in as an argument, so a caller must save errno before another call overwrites it.
 */
#include "files/system_linux.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "base/system_posix.h"

namespace veltrask::files {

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

FsResult LookupFailure(int error) {
  FsResult failure = Failure(error);
  // EROFS keeps kAccessDenied, since a read-only mount does not stop a folder from being listed.
  if (error == EACCES || error == EPERM) failure.error = FsError::kListDenied;
  return failure;
}

bool Immutable(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &sx) != 0) return false;
  const std::uint64_t marks = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  // The mask drops marks that the file system does not report, so an unsupported bit never counts
  // as set.
  return (sx.stx_attributes & sx.stx_attributes_mask & marks) != 0;
}

FsResult ImmutableFailure(bool folder) {
  FsResult result{FsError::kImmutable, folder ? "The folder is marked immutable or append-only."
                                              : "The file is marked immutable or append-only."};
  result.kind = folder ? FileKind::kFolder : FileKind::kRegular;
  return result;
}

FsResult NotAFile(const std::string& path, mode_t followed) {
  struct stat st;
  FsResult result{FsError::kNotAFile, S_ISDIR(followed) ? ErrnoText(EISDIR) : kNotRegular};
  result.target = followed == 0 ? FileKind::kNothing : KindOfMode(followed);
  result.kind = lstat(path.c_str(), &st) == 0 ? KindOfMode(st.st_mode) : result.target;
  // Only a link can differ from its target. A dangling link (followed 0) gives kLink and kNothing;
  // a plain folder gives kFolder for both.
  if (result.kind != FileKind::kLink) result.target = result.kind;
  return result;
}

FsResult MissingOrFailure(const DiskPath& found, int error) {
  if (error == ENOENT && found.lookup_error != 0) return LookupFailure(found.lookup_error);
  return Failure(error);
}

FsResult SyncFolder(const std::string& folder) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // errno is read before dir closes, as the close could change it.
  int error = dir.valid() ? (fsync(dir.get()) == 0 ? 0 : errno) : errno;
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS) error = 0;
  if (error == 0) return {};
  return {FsError::kNotDurable, ErrnoText(error)};
}

bool IdOf(int fd, FileId* id) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

bool IsFile(const std::string& path, const FileId& id) {
  struct stat st;
  // Inode numbers are unique only within one device, so both must match.
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == id.dev &&
         st.st_ino == id.ino;
}

}  // namespace veltrask::files
