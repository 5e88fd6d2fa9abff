// The Linux FileSystem: Windows paths mapped into a Wine prefix's drives, and
// files replaced atomically (new bytes in a temporary file beside the
// destination, flushed, then renamed over it; rename(2) within one folder
// replaces the name in one step).
#include "swap/filesystem_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace veltrask::swap {
namespace {

constexpr int kMaxTempAttempts = 1000;
constexpr size_t kRangeChunk = 8u << 20;   // per copy_file_range call
constexpr size_t kBufferSize = 1u << 20;  // per read/write round

constexpr const char* kNotOnDrive = "The path is not on a drive (it has no drive letter).";
constexpr const char* kNoFileName = "The path does not name a file.";
constexpr const char* kReadOnlyText = "The file is marked read-only.";
constexpr const char* kNotRegular = "The source is not a regular file.";
constexpr const char* kCancelled = "The copy was cancelled.";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A Windows path taken apart lexically: the drive and the components that
// remain once "", "." and ".." are dealt with.
struct WindowsPath {
  char drive = 0;  // lower case
  std::vector<std::string> parts;
  bool trailing_separator = false;
};

std::optional<WindowsPath> Parse(const std::string& win) {
  if (win.find('\0') != std::string::npos) return std::nullopt;
  const char letter = static_cast<char>(win.empty() ? 0 : win[0] | 0x20);
  // "C:" and "C:x" are relative to the drive's current folder.
  if (win.size() < 3 || letter < 'a' || letter > 'z' || win[1] != ':' || !IsSeparator(win[2])) {
    return std::nullopt;
  }
  WindowsPath path;
  path.drive = letter;
  path.trailing_separator = IsSeparator(win.back());
  size_t begin = 3;
  while (begin <= win.size()) {
    size_t end = begin;
    while (end < win.size() && !IsSeparator(win[end])) ++end;
    const std::string part = win.substr(begin, end - begin);
    if (part == "..") {
      if (!path.parts.empty()) path.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      path.parts.push_back(part);
    }
    begin = end + 1;
  }
  return path;
}

bool IsValidUtf8(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
  }
  return true;
}

// The entry of `folder` that `name` stands for: the exact name when it exists,
// else the first entry (in the folder's own order) equal without regard to
// case, as Wine's lookup does. Names that are not UTF-8 never match by case:
// their folding would make unrelated names equal. nullopt when there is none,
// or the folder cannot be read.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  struct stat st;
  const std::string exact = folder + "/" + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  if (errno != ENOENT) return std::nullopt;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  const std::string folded = FoldCase(name);
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (FoldCase(candidate) == folded && IsValidUtf8(candidate)) {
      found = candidate;
      break;
    }
  }
  closedir(dir);
  return found;
}

// A mapped path: the drive's link in dosdevices/ and the components as named
// on disk (or as given, from the first one that does not exist).
struct Resolved {
  std::string root;
  std::vector<std::string> names;
  bool trailing_separator = false;

  std::string Join(size_t count) const {
    std::string path = root;
    for (size_t i = 0; i < count; ++i) path += "/" + names[i];
    return path;
  }
  std::string Path() const {
    return Join(names.size()) + (trailing_separator ? "/" : "");
  }
  std::string Folder() const { return Join(names.size() - 1); }
};

std::optional<Resolved> Resolve(const std::string& prefix, const std::string& win) {
  std::optional<WindowsPath> parsed = Parse(win);
  if (!parsed) return std::nullopt;
  Resolved resolved;
  resolved.root = prefix + "/dosdevices/" + parsed->drive + ":";
  resolved.trailing_separator = parsed->trailing_separator;
  bool missing = false;
  for (std::string& part : parsed->parts) {
    if (!missing) {
      std::optional<std::string> entry = FindEntry(resolved.Join(resolved.names.size()), part);
      if (entry) {
        part = std::move(*entry);
      } else {
        missing = true;
      }
    }
    resolved.names.push_back(std::move(part));
  }
  return resolved;
}

// strerror_r is the XSI one (int) or the GNU one (char*) depending on the
// feature macros; both are thread-safe, strerror is not.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }

std::string ErrorText(int error) {
  char buffer[256] = "";
  std::string text = ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  return text.empty() ? "Error " + std::to_string(error) : text;
}

FsError KindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FsError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FsError::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FsError::kNoSpace;
    case EBUSY:
    case ETXTBSY:
      return FsError::kInUse;
    default:
      return FsError::kOther;
  }
}

FsResult Failure(int error) { return {KindOf(error), ErrorText(error)}; }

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

// Removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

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

// Copies all of `in` (at offset 0) into the empty file `out`.
FsResult CopyBytes(int in, int out, Progress& progress) {
  if (ioctl(out, FICLONE, in) == 0) {
    struct stat st;
    if (fstat(out, &st) != 0) return Failure(errno);
    return progress.Report(static_cast<std::uint64_t>(st.st_size)) ? FsResult{} : Cancelled();
  }
  if (!CannotCopyThisWay(errno)) return Failure(errno);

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

// Makes the rename durable. Best effort: see CopyFile's contract.
void SyncFolder(const std::string& folder) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
}

bool IsLeftoverOf(const std::string& name, const std::vector<std::string>& destinations) {
  const std::string destination = TempCopyDestination(name);
  if (destination.empty() || !IsValidUtf8(destination)) return false;
  for (const std::string& d : destinations) {
    if (EqualsIgnoringCase(destination, d)) return true;
  }
  return false;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::string wine_prefix) : prefix_(std::move(wine_prefix)) {
  while (prefix_.size() > 1 && prefix_.back() == '/') prefix_.pop_back();
}

std::optional<std::string> PosixFileSystem::MapPath(const std::string& win) const {
  const std::optional<Resolved> resolved = Resolve(prefix_, win);
  if (!resolved) return std::nullopt;
  return resolved->Path();
}

bool PosixFileSystem::FileExists(const std::string& path) {
  const std::optional<std::string> mapped = MapPath(path);
  struct stat st;
  return mapped && stat(mapped->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::FolderExists(const std::string& path) {
  const std::optional<std::string> mapped = MapPath(path);
  struct stat st;
  return mapped && stat(mapped->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FsResult PosixFileSystem::CopyFile(const std::string& source, const std::string& destination) {
  const std::optional<Resolved> from = Resolve(prefix_, source);
  const std::optional<Resolved> to = Resolve(prefix_, destination);
  if (!from || !to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};
  const std::string target = to->Path();

  // Wine shows a file without any write bit as FILE_ATTRIBUTE_READONLY. The
  // mode is tested, not access(W_OK): for root that reports every file as
  // writable.
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {FsError::kAccessDenied, ErrorText(EISDIR)};
    if ((st.st_mode & 0222) == 0) return {FsError::kReadOnly, kReadOnlyText};
  } else if (errno != ENOENT) {
    return Failure(errno);
  }

  // O_NONBLOCK keeps a FIFO at the source's name from blocking the open; it
  // changes nothing for a regular file.
  Fd in(open(from->Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return Failure(errno);
  if (fstat(in.get(), &st) != 0) return Failure(errno);
  if (S_ISDIR(st.st_mode)) return {FsError::kNotFound, ErrorText(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {FsError::kOther, kNotRegular};

  // O_EXCL fails on any name that is taken, a link (even a dangling one)
  // included, so the file opened is always one made here. Mode 0666 is
  // narrowed by the umask.
  Fd out;
  std::string temp;
  int error = EEXIST;
  for (int n = 1; n <= kMaxTempAttempts && error == EEXIST; ++n) {
    temp = target + kTempInfix + std::to_string(n) + kTempSuffix;
    out = Fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    error = out.valid() ? 0 : errno;
  }
  if (error != 0) return Failure(error);
  TempFile guard(temp);

  Progress progress(progress_);
  FsResult copied = CopyBytes(in.get(), out.get(), progress);
  if (!copied.ok()) return copied;
  if (fsync(out.get()) != 0) return Failure(errno);
  if (const int closed = out.Close(); closed != 0) return Failure(closed);
  if (rename(temp.c_str(), target.c_str()) != 0) return Failure(errno);
  guard.Keep();
  SyncFolder(to->Folder());
  return {};
}

void PosixFileSystem::RemoveLeftoverCopies(const std::string& folder,
                                           const std::vector<std::string>& destinations) {
  const std::optional<std::string> mapped = MapPath(folder);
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
    if (IsLeftoverOf(entry->d_name, destinations)) leftovers.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : leftovers) {
    struct stat st;
    if (fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(dir_fd.get(), name.c_str(), 0);
    }
  }
}

// ---- Rights and the VirtualStore -------------------------------------------

FsResult PosixFileSystem::ProbeWrite(const std::string& destination) {
  const std::optional<Resolved> to = Resolve(prefix_, destination);
  if (!to) return {FsError::kNotFound, kNotOnDrive};
  if (to->names.empty() || to->trailing_separator) return {FsError::kNotFound, kNoFileName};
  const std::string target = to->Path();
  int error = EEXIST;
  for (int n = 1; n <= kMaxTempAttempts && error == EEXIST; ++n) {
    const std::string temp = target + kTempInfix + std::to_string(n) + kTempSuffix;
    Fd file(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.valid()) {
      unlink(temp.c_str());
      return {};
    }
    error = errno;
  }
  return Failure(error);
}

std::optional<std::string> PosixFileSystem::VirtualStoreFolder(const std::string&) {
  return std::nullopt;
}

}  // namespace veltrask::swap
