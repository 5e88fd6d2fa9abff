// New files for the copies and the write probe of the Linux file system: an
// unnamed file (O_TMPFILE) in the destination's folder where the file system
// makes them, else one at the first free temporary name (files/temp_copy.h),
// and the guard that removes such a name unless it was placed.
#pragma once

#include <sys/types.h>

#include <string>

#include "files/system_linux.h"

namespace veltrask::files {

// A name that this run gave its new file, removed when the object goes unless
// kept, and then only while the name is still that file: a name that someone
// else took meanwhile is left to them.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (!path_.empty() && IsFile(path_, id_)) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  void Name(std::string path, const FileId& id) {
    path_ = std::move(path);
    id_ = id;
  }
  const std::string& path() const { return path_; }
  bool named() const { return !path_.empty(); }
  // Still this run's file at its name.
  bool Intact() const { return IsFile(path_, id_); }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  FileId id_;
};

// Errors by which open(O_TMPFILE) says the kernel or the file system makes no
// unnamed files (a kernel before 3.11 opens the folder itself: EISDIR).
bool NoUnnamedFiles(int error);

// A new, unnamed file in `folder` (O_TMPFILE), for writing, or an invalid Fd
// with errno set (EOPNOTSUPP where not `allowed`). Only where it can be given
// a name later: through /proc/self/fd (linkat with AT_EMPTY_PATH needs a
// capability a player lacks).
Fd OpenUnnamed(const std::string& folder, mode_t mode, bool allowed);

// Gives the open file `fd` the name `path`, which must be free: 0, EEXIST
// when a file or link has that name, or the errno.
int LinkOpenFile(int fd, const std::string& path);

// Makes a new file at the first free TempCopyName(target, n) and names it in
// *guard: the unnamed file `fd` is linked there, or, with `fd` invalid, a new
// file is created there with O_EXCL and opened into *fd. O_EXCL and link(2)
// fail on any name that is taken, a link (even a dangling one) included, so
// the name is always one made here. 0 or the errno.
int NameNewFile(const std::string& target, Fd* fd, TempFile* guard);

}  // namespace veltrask::files
