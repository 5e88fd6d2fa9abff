// The Linux build's one environment: the system's texts for errors, the home
// folder and the Wine prefix the environment names, folder names as the rest
// of the program compares them, and the one way a file of the player's
// (a settings file, a registry file, a launcher's file) is read.
//
// Every part of the Linux build takes these from here, so that a player sees
// one wording for a system error and every path is normalised the same way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/path.h"
#include "base/read_problem.h"

namespace veltrask {

// The system's text for `error` (an errno value): "No such file or
// directory". Thread-safe (strerror_r). "Error <n>" for a value it has no
// text for.
std::string ErrnoText(int error);

// What stands at a name of mode `mode` (lstat's or stat's st_mode).
FileKind KindOfMode(mode_t mode);

// `path` could not be read or looked at for the errno `error`: kSystem, with
// the system's text.
ReadProblem SystemProblem(const std::string& path, int error);

// Writes all of `text` to the file descriptor `fd`, a write that an
// interrupting signal cut short (EINTR, or fewer bytes) taken up where it
// stopped: 0, or the errno of the write that failed (EIO for one that wrote
// nothing).
int WriteAll(int fd, std::string_view text);

// `path` with its runs of slashes made one and its trailing slash dropped
// ("/home/u//" -> "/home/u"); "/" stays "/". Nothing else changes: "." and
// ".." are kept, links are not resolved, a relative path stays relative.
std::string NormalisedFolder(const std::string& path);

// $HOME when it is set and not empty, else the home folder of the password
// database; NormalisedFolder either way. Empty when neither names one.
std::string HomeFolder();

// $WINEPREFIX as NormalisedFolder gives it when it is set and not empty (the
// player's explicit choice of prefix); empty otherwise. Wine refuses a
// relative WINEPREFIX; it is returned as it is.
std::string WinePrefixFromEnvironment();

// The prefix Wine itself would use: WinePrefixFromEnvironment(), else
// HomeFolder() + "/.wine".
std::string DefaultWinePrefix();

// The folder that the environment variable `name` names, as NormalisedFolder
// gives it, when it is set and not empty; empty otherwise ($WINE_PREFIXES,
// where winetricks keeps its prefixes).
std::string FolderFromEnvironment(const char* name);

// For an absolute `path` that is not there: which folder on the way is
// missing. kNotMounted when that folder would be a drive's mount point
// (directly in /mnt, /media or /run/media, or in a folder of /media or
// /run/media, where systems mount removable drives), else kMissing, or
// kUnreadable with the
// system's reason where it could not be looked at. kNone when `path` is there
// (or is not absolute).
MissingOnTheWay MissingOnTheWayTo(const std::string& path);

// Why a file could not be read whole.
enum class ReadFailure {
  kNone,
  kMissing,     // nothing at the path, or a folder on the way missing (ENOENT, ENOTDIR)
  kNotRegular,  // a folder, FIFO, socket or device (links followed)
  kTooLarge,    // a regular file larger than the bound
  kError,       // any other error of the system (`error` says which)
};

struct FileContents {
  ReadFailure failure = ReadFailure::kNone;
  int error = 0;     // kMissing, kError: the errno
  FileKind kind = FileKind::kRegular;  // kNotRegular: what stands there, links followed
  std::size_t bound = 0;               // kTooLarge: the bound passed
  std::string text;  // kNone: the whole file

  bool ok() const { return failure == ReadFailure::kNone; }
  // Why the file at `path` was not read, as data: the system's text for
  // kMissing and kError, and for a folder (as a read of it would fail: "Is a
  // directory"); kNotRegular with its kind; kTooLarge with the bound. Only
  // when !ok().
  ReadProblem Problem(const std::string& path) const;
};

// Bounds for the files the program reads from the home folder and from Wine
// prefixes: a prefix's registry file can be large, a settings file is small.
constexpr std::size_t kRegistryFileBound = std::size_t{256} << 20;
constexpr std::size_t kSmallFileBound = std::size_t{8} << 20;

// The regular file at `path` (links followed), read in blocks of at most
// `block` bytes, if it holds at most `bound` bytes; memory used is one block
// (of the file's size, when that is smaller).
// The file is opened without blocking (O_NONBLOCK), so that a FIFO or a device
// at the path is refused and never waited on; what it is is told after the
// open (fstat), so a file swapped in between is seen as it is now. A file
// that grows past the bound while it is read is kTooLarge from the block
// that passes it, and is not read further.
class RegularFileBlocks {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  RegularFileBlocks(const std::string& path, std::size_t bound, std::size_t block = kBlock);
  ~RegularFileBlocks();
  RegularFileBlocks(const RegularFileBlocks&) = delete;
  RegularFileBlocks& operator=(const RegularFileBlocks&) = delete;

  // The next bytes of the file, valid until the next call; empty at the end
  // and on any failure (then status() says which).
  std::string_view Next();

  // The file's size when it was opened (0 when it could not be).
  std::size_t size_hint() const { return size_hint_; }
  // Why the file is not read (whole, once Next() gave its empty block); its
  // `text` is empty, never the file's bytes.
  const FileContents& status() const { return status_; }

 private:
  void Fail(ReadFailure failure, int error, FileKind kind = FileKind::kRegular);

  int fd_ = -1;
  std::size_t bound_;
  std::size_t read_ = 0;
  std::size_t size_hint_ = 0;
  std::string buffer_;
  FileContents status_;
};

// Reads the regular file at `path` whole, as RegularFileBlocks does, if it
// holds at most `bound` bytes. Memory used is what the file holds, and one
// block.
FileContents ReadRegularFile(const std::string& path, std::size_t bound);

// Reads the regular file `name` of the folder open as `folder_fd` (links
// followed, as ReadRegularFile does for a path; `name` may hold slashes) whole
// into `text`, if it holds at most `bound` bytes; the result's own `text` stays
// empty. `text` is replaced whatever happens (empty on a failure), and its
// memory is kept, so that one buffer serves a whole folder of small files: the
// file is opened by its name in the folder, not by a walk of the folder's path,
// and a file that is what fstat said is read by one read.
FileContents ReadRegularFileAt(int folder_fd, const std::string& name, std::size_t bound,
                               std::string& text);

}  // namespace veltrask
