// The Linux FileSystem: paths found as Wine finds them (files/drives_wine.h),
// what stands at a name, the listing of a folder and the opening of a file for
// reading. The copies are copy_linux.cpp's, the new files and the write probe
// new_file_linux.cpp's, the lock lock_linux.cpp's, the clean-up
// cleanup_linux.cpp's.
#include "files/filesystem_linux.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// How many extents a file may have for SameBlocks to look at them; a file in
// more pieces is compared by its bytes.
constexpr std::size_t kMaxExtents = 4096;

// The extents of the open file `fd` (FS_IOC_FIEMAP), its dirty pages written
// out first (FIEMAP_FLAG_SYNC), so that the map is what the file holds now
// and not what the disk held before a write. False when the system cannot
// tell them (no FIEMAP, a failure) or there are more than kMaxExtents.
bool ExtentsOf(int fd, std::vector<fiemap_extent>* extents) {
  constexpr std::uint32_t kBatch = 64;
  std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
  std::uint64_t start = 0;
  for (std::uint32_t flags = FIEMAP_FLAG_SYNC;; flags = 0) {
    std::fill(buffer.begin(), buffer.end(), 0);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = flags;
    map->fm_extent_count = kBatch;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
    if (map->fm_mapped_extents == 0) return true;
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
      extents->push_back(map->fm_extents[i]);
    }
    const fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
    if ((last.fe_flags & FIEMAP_EXTENT_LAST) != 0) return true;
    if (extents->size() > kMaxExtents || last.fe_length == 0) return false;
    start = last.fe_logical + last.fe_length;
  }
}

// True when the open file `fd` is on a file system whose extent map gives
// each block one address of its own, and tells which are shared: btrfs (its
// addresses span all its devices) and xfs (for a file on its data device, not
// its realtime one, which has addresses of its own). Elsewhere an address may
// name a place on one of several devices, or be no address at all (CIFS
// gives the offset in the file), so no two files are taken as one set of
// blocks there.
bool OneAddressPerBlock(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  if (static_cast<unsigned long>(fs.f_type) == BTRFS_SUPER_MAGIC) return true;
  if (static_cast<unsigned long>(fs.f_type) != XFS_SUPER_MAGIC) return false;
  fsxattr attributes{};
  return ioctl(fd, FS_IOC_FSGETXATTR, &attributes) == 0 &&
         (attributes.fsx_xflags & FS_XFLAG_REALTIME) == 0;
}

// True when the open files `a` and `b` of `size` bytes each, on the device
// `dev`, are the same blocks at the same offsets: both map the same extents
// (logical offset, physical address, length), every one of them shared and
// of plain data. An extent the map cannot place exactly does not count:
// data not yet given its blocks (delayed allocation), blocks allocated but
// not written (unwritten: they read as zeros whatever the disk holds),
// data kept inside the metadata (inline, tail) or encoded (compressed,
// encrypted: the address is the encoded extent's, not the bytes'). Holes lie
// at the same offsets in both, as the extents do. The sizes are asked again
// after the map: a file that grew or shrank meanwhile is compared by its
// bytes.
bool SameBlocks(int a, int b, std::uint64_t size) {
  constexpr std::uint32_t kPlain =
      FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_LAST | FIEMAP_EXTENT_MERGED;
  if (!OneAddressPerBlock(a) || !OneAddressPerBlock(b)) return false;
  std::vector<fiemap_extent> ea, eb;
  if (!ExtentsOf(a, &ea) || !ExtentsOf(b, &eb) || ea.empty() || ea.size() != eb.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ea.size(); ++i) {
    const fiemap_extent& x = ea[i];
    const fiemap_extent& y = eb[i];
    if ((x.fe_flags & ~kPlain) != 0 || (x.fe_flags & FIEMAP_EXTENT_SHARED) == 0 ||
        x.fe_flags != y.fe_flags || x.fe_logical != y.fe_logical ||
        x.fe_physical != y.fe_physical || x.fe_length != y.fe_length || x.fe_length == 0) {
      return false;
    }
  }
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         static_cast<std::uint64_t>(sa.st_size) == size &&
         static_cast<std::uint64_t>(sb.st_size) == size;
}

// A regular file open for reading (OpenToRead), with the device and size it
// had when it was opened.
class FdReader : public FileReader {
 public:
  FdReader(Fd fd, dev_t dev, std::uint64_t size) : fd_(std::move(fd)), dev_(dev), size_(size) {}
  FsResult Read(char* buffer, std::size_t size, std::size_t* got) override {
    for (;;) {
      const ssize_t n = read(fd_.get(), buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failure(errno);
      *got = static_cast<std::size_t>(n);
      return {};
    }
  }
  // Two files of this file system on one device, of one size: their extents
  // (SameBlocks). The physical addresses of two devices are not comparable.
  bool SameBlocksAs(const FileReader& other) const override {
    const auto* o = dynamic_cast<const FdReader*>(&other);
    return o != nullptr && o->dev_ == dev_ && o->size_ == size_ &&
           SameBlocks(fd_.get(), o->fd_.get(), size_);
  }

 private:
  Fd fd_;
  dev_t dev_;
  std::uint64_t size_;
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
  opened->reader = std::make_unique<FdReader>(std::move(fd), st.st_dev,
                                            static_cast<std::uint64_t>(st.st_size));
  opened->size = static_cast<std::uint64_t>(st.st_size);
  opened->identity = {true, static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
  return {};
}

std::optional<std::string> LinuxFileSystem::VirtualStoreFolder(const std::string&) {
  return std::nullopt;
}

}  // namespace veltrask::files
