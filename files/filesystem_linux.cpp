// The Linux FileSystem: paths found as Wine finds them (files/drives_wine.h),
// what stands at a name, the listing of a folder and the opening of a file for
// reading. The copies are copy_linux.cpp's, the new files and the write probe
// new_file_linux.cpp's, the lock lock_linux.cpp's, the clean-up
// cleanup_linux.cpp's.
#include "files/filesystem_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/system_posix.h"
#include "files/drives_wine.h"
#include "files/system_linux.h"

namespace veltrask::files {

LinuxFileSystem::LinuxFileSystem(std::string wine_prefix) : prefix_(std::move(wine_prefix)) {}

std::optional<DiskPath> LinuxFileSystem::Find(const std::string& path) {
  const std::lock_guard<std::mutex> hold(folders_guard_);
  return FindOnDisk(prefix_, path, &folders_);
}

std::optional<std::string> LinuxFileSystem::LinuxPath(const std::string& path) {
  const std::optional<DiskPath> found = Find(path);
  if (!found) return std::nullopt;
  return found->Path();
}

FileTest LinuxFileSystem::FileExists(const std::string& path) {
  const std::optional<DiskPath> found = Find(path);
  if (!found) return {};
  const std::string on_disk = found->Path();
  struct stat st;
  if (lstat(on_disk.c_str(), &st) == 0) {
    FileTest test;
    test.kind = KindOfMode(st.st_mode);
    test.target = test.kind;
    if (test.kind == FileKind::kLink) {
      if (stat(on_disk.c_str(), &st) == 0) {
        test.target = KindOfMode(st.st_mode);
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

FileTest LinuxFileSystem::FileExistsUnopened(const std::string& path) { return FileExists(path); }

bool LinuxFileSystem::FolderExists(const std::string& path) {
  const std::optional<std::string> mapped = LinuxPath(path);
  struct stat st;
  return mapped && stat(mapped->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FsResult LinuxFileSystem::ListFolder(const std::string& folder, std::vector<std::string>* names) {
  const std::optional<DiskPath> found = Find(folder);
  if (!found) return {FsError::kNotFound, kNotOnDrive};
  const int error = ListNames(found->Path(), names);
  if (error == 0) return {};
  if (error == ENOENT && found->lookup_error != 0) return LookupFailure(found->lookup_error);
  return LookupFailure(error);
}

FsResult LinuxFileSystem::FileSize(const std::string& path, std::uint64_t* size) {
  const std::optional<DiskPath> found = Find(path);
  if (!found) return {FsError::kNotFound, kNotOnDrive};
  struct stat st;
  if (stat(found->Path().c_str(), &st) != 0) return MissingOrFailure(*found, errno);
  if (S_ISDIR(st.st_mode)) return {FsError::kNotFound, ErrnoText(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {FsError::kNotFound, kNotRegular};
  *size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

namespace {

// A regular file open for reading (OpenToRead).
class FdReader : public FileReader {
 public:
  explicit FdReader(Fd fd) : fd_(std::move(fd)) {}
  FsResult Read(char* buffer, std::size_t size, std::size_t* got) override {
    for (;;) {
      const ssize_t n = read(fd_.get(), buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failure(errno);
      *got = static_cast<std::size_t>(n);
      return {};
    }
  }

 private:
  Fd fd_;
};

}  // namespace

FsResult LinuxFileSystem::OpenToRead(const std::string& path, OpenedFile* opened) {
  const std::optional<DiskPath> found = Find(path);
  if (!found) return {FsError::kNotFound, kNotOnDrive};
  // O_NONBLOCK keeps a FIFO from blocking the open.
  Fd fd(open(found->Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return MissingOrFailure(*found, errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Failure(errno);
  if (S_ISDIR(st.st_mode)) return {FsError::kNotFound, ErrnoText(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {FsError::kNotFound, kNotRegular};
  opened->reader = std::make_unique<FdReader>(std::move(fd));
  opened->size = static_cast<std::uint64_t>(st.st_size);
  opened->identity = {true, static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
  return {};
}

std::optional<std::string> LinuxFileSystem::VirtualStoreFolder(const std::string&) {
  return std::nullopt;
}

}  // namespace veltrask::files
