#include "base/system_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace veltrask {
namespace {

// strerror_r is the XSI one (int) or the GNU one (char*) depending on the
// feature macros; both are thread-safe, strerror is not.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }

}  // namespace

std::string ErrnoText(int error) {
  char buffer[256] = "";
  const std::string text = ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  return text.empty() ? "Error " + std::to_string(error) : text;
}

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISLNK(mode)) return FileKind::kLink;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

ReadProblem SystemProblem(const std::string& path, int error) {
  ReadProblem problem;
  problem.why = ReadProblem::Why::kSystem;
  problem.path = path;
  problem.reason = ErrnoText(error);
  return problem;
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string NormalisedFolder(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string HomeFolder() {
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    return NormalisedFolder(env);
  }
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    return NormalisedFolder(user->pw_dir);
  }
  return {};
}

std::string WinePrefixFromEnvironment() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') return {};
  return NormalisedFolder(prefix);
}

std::string DefaultWinePrefix() {
  const std::string prefix = WinePrefixFromEnvironment();
  return prefix.empty() ? HomeFolder() + "/.wine" : prefix;
}

std::string FolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  return NormalisedFolder(value);
}

MissingOnTheWay MissingOnTheWayTo(const std::string& path) {
  const std::string normal = NormalisedFolder(path);
  if (normal.empty() || normal[0] != '/') return {};
  // The first folder on the way that stat does not find (links followed).
  std::string at;
  for (size_t start = 1; start <= normal.size();) {
    size_t end = normal.find('/', start);
    if (end == std::string::npos) end = normal.size();
    const std::string parent = at.empty() ? "/" : at;
    at = normal.substr(0, end);
    struct stat st;
    if (stat(at.c_str(), &st) != 0) {
      const int error = errno;
      if (error != ENOENT) return {MissingOnTheWay::Why::kUnreadable, at, ErrnoText(error)};
      // Where systems mount removable drives: /mnt/X, /media/X, /media/U/X,
      // /run/media/U/X, and /run/media/X (SteamOS' SD card, mmcblk0p1).
      const auto count = std::count(parent.begin(), parent.end(), '/');
      const bool mount_point = parent == "/mnt" || parent == "/media" || parent == "/run/media" ||
                               (parent.rfind("/media/", 0) == 0 && count == 2) ||
                               (parent.rfind("/run/media/", 0) == 0 && count == 3);
      if (mount_point) return {MissingOnTheWay::Why::kNotMounted, at, {}};
      return {MissingOnTheWay::Why::kMissing, at, ErrnoText(error)};
    }
    start = end + 1;
  }
  return {};
}

ReadProblem FileContents::Problem(const std::string& path) const {
  ReadProblem problem;
  problem.path = path;
  switch (failure) {
    case ReadFailure::kNone:
    case ReadFailure::kMissing:
    case ReadFailure::kError:
      problem.reason = ErrnoText(error);
      break;
    case ReadFailure::kNotRegular:
      // A folder is told in the system's words, as a read of it would fail.
      if (kind == FileKind::kFolder) {
        problem.reason = ErrnoText(EISDIR);
      } else {
        problem.why = ReadProblem::Why::kNotRegular;
        problem.kind = kind;
      }
      break;
    case ReadFailure::kTooLarge:
      problem.why = ReadProblem::Why::kTooLarge;
      problem.bound = bound;
      break;
  }
  return problem;
}

RegularFileBlocks::RegularFileBlocks(const std::string& path, std::size_t bound, std::size_t block)
    : bound_(bound) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    const int error = errno;
    Fail(error == ENOENT || error == ENOTDIR ? ReadFailure::kMissing : ReadFailure::kError, error);
    return;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    Fail(ReadFailure::kError, errno);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(ReadFailure::kNotRegular, 0, KindOfMode(st.st_mode));
    return;
  }
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > bound_) {
    Fail(ReadFailure::kTooLarge, 0);
    return;
  }
  size_hint_ = static_cast<std::size_t>(st.st_size);
  // A small file is read in one block of its size (and one more read that
  // finds its end); a file that grows is read on in blocks of that size.
  buffer_.resize(std::min(std::max<std::size_t>(block, 1),
                          std::max<std::size_t>(size_hint_ + 1, 4096)));
}

RegularFileBlocks::~RegularFileBlocks() {
  if (fd_ >= 0) close(fd_);
}

void RegularFileBlocks::Fail(ReadFailure failure, int error, FileKind kind) {
  status_.failure = failure;
  status_.error = error;
  status_.kind = kind;
  status_.bound = failure == ReadFailure::kTooLarge ? bound_ : 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_ = std::string();
}

std::string_view RegularFileBlocks::Next() {
  while (fd_ >= 0) {
    const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Fail(ReadFailure::kError, errno);
      break;
    }
    if (got == 0) {
      close(fd_);
      fd_ = -1;
      break;
    }
    read_ += static_cast<std::size_t>(got);
    // The size at the open is a hint: the file may grow while it is read.
    if (read_ > bound_) {
      Fail(ReadFailure::kTooLarge, 0);
      break;
    }
    return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
  }
  return {};
}

FileContents ReadRegularFileAt(int folder_fd, const std::string& name, std::size_t bound,
                               std::string& text) {
  text.clear();
  FileContents result;
  const auto fail = [&](ReadFailure failure, int error, FileKind kind = FileKind::kRegular) {
    result.failure = failure;
    result.error = error;
    result.kind = kind;
    result.bound = failure == ReadFailure::kTooLarge ? bound : 0;
    text.clear();
    return result;
  };
  const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return fail(error == ENOENT || error == ENOTDIR ? ReadFailure::kMissing : ReadFailure::kError,
                error);
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(ReadFailure::kError, errno);
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure::kNotRegular, 0, KindOfMode(st.st_mode));
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > bound) {
    return fail(ReadFailure::kTooLarge, 0);
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // One byte more than fstat's size is asked for: a read that gives exactly
  // the size, fewer than asked, has met the end. One that gives fewer (a file
  // cut short, a file system that hands out less) or more (a file that grows)
  // is read on until a read gives nothing, in blocks as RegularFileBlocks does.
  std::size_t got = 0;
  text.resize(std::min(size + 1, bound + 1));
  for (;;) {
    if (got == text.size()) {
      text.resize(got + std::min(std::max<std::size_t>(size + 1, 4096), RegularFileBlocks::kBlock));
    }
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(ReadFailure::kError, errno);
    got += static_cast<std::size_t>(n);
    if (got > bound) return fail(ReadFailure::kTooLarge, 0);
    if (n == 0 || (got == size && got < text.size())) break;
  }
  text.resize(got);
  return result;
}

FileContents ReadRegularFile(const std::string& path, std::size_t bound) {
  RegularFileBlocks blocks(path, bound);
  std::string text;
  if (blocks.status().ok()) text.reserve(blocks.size_hint());
  for (std::string_view block; !(block = blocks.Next()).empty();) text.append(block);
  FileContents result = blocks.status();
  if (result.ok()) result.text = std::move(text);
  return result;
}

}  // namespace veltrask
