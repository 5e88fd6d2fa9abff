// FileSystem over the drives of a Wine prefix, for players who run the game
// under Wine on Linux.
//
// A Windows path "X:\a\b" names <prefix>/dosdevices/x:/a/b: Wine keeps one
// link per drive there (c: -> ../drive_c, z: -> /, others where the user
// pointed them), and the OS follows it. Linux file names are case-sensitive
// and Windows names are not, so each component is looked up the way Wine looks
// it up: the exact name first, then the first entry of its folder that is
// equal without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "swap/filesystem.h"

namespace veltrask::swap {

class PosixFileSystem : public FileSystem {
 public:
  // `wine_prefix` is the prefix's folder (the one that holds dosdevices/ and
  // system.reg); trailing slashes are ignored.
  explicit PosixFileSystem(std::string wine_prefix);

  // The Linux path for a Windows path, or nullopt when the path is not on a
  // drive: a relative path, a UNC path ("\\server\share"), a drive-relative
  // one ("C:x"), or one holding a zero byte. Both '\' and '/' separate;
  // empty and "." components are dropped and ".." removes the component before
  // it, as Windows does, lexically, before any link is followed. ".." at the
  // drive's root stays at the root. A component that does not exist on disk
  // keeps its own spelling, and so do all after it (a file about to be created
  // gets the name it was given). A drive without a link in dosdevices/ maps all
  // the same; the operations below then find nothing there. The result ends in
  // '/' when the Windows path ends in a separator.
  std::optional<std::string> MapPath(const std::string& win) const;

  // A regular file, after links are followed. False as well for a path that
  // does not map (see MapPath) and for "file\" with a trailing separator.
  bool FileExists(const std::string& path) override;
  // A folder, after links are followed; a trailing separator is allowed.
  bool FolderExists(const std::string& path) override;

  // The copy is made in a new file beside the destination named
  // "<destination name>.veltrask-<n>.tmp" (n = 1, 2, ...; the destination name
  // as it is on disk). It is created with O_EXCL, so a file or link that is
  // already at such a name is never opened, written or removed: the next n is
  // tried. A copy that ends, well or not, leaves none; what a killed run left
  // is removed by RemoveLeftoverCopies.
  //
  // The bytes go by the fastest way the file system offers: a reflink (FICLONE)
  // where it can share blocks, else copy_file_range, else read and write. The
  // copy is flushed (fsync), renamed over the destination and the folder is
  // flushed. The new file gets the mode 0666 less the umask, whatever the
  // source's mode. If the destination is a link, the link is replaced, not
  // the file it points to.
  //
  // Failures, each leaving the destination as it was and no temporary file:
  // - a path that does not map, or a destination that names no file (a drive
  //   root, a trailing separator): kNotFound;
  // - the destination without a write bit for anyone ((st_mode & 0222) == 0,
  //   how Wine shows FILE_ATTRIBUTE_READONLY): kReadOnly, checked before
  //   anything is written, also when running as root;
  // - the destination is a folder: kAccessDenied;
  // - the source is missing or a folder: kNotFound;
  // - errors from the system: ENOENT and ENOTDIR are kNotFound; EACCES, EPERM
  //   and EROFS kAccessDenied; ENOSPC, EDQUOT and EFBIG (over RLIMIT_FSIZE)
  //   kNoSpace; EBUSY and ETXTBSY kInUse; others kOther. The reason is the
  //   system's text for the error ("No such file or directory").
  // Once the rename has happened the copy counts as done: a folder that cannot
  // be flushed (some network and FUSE file systems refuse) is not reported.
  FsResult CopyFile(const std::string& source, const std::string& destination) override;

  // The folder is found as MapPath finds it. The destination part of a name is
  // compared without regard to case (FoldCase), as the names on disk may differ
  // in case from the names the swap gives (CopyFile keeps the on-disk name of a
  // destination that exists); ".veltrask-<digits>.tmp" must be exact. A link at
  // such a name is a link, not a regular file, and is not followed or removed.
  void RemoveLeftoverCopies(const std::string& folder,
                            const std::vector<std::string>& destinations) override;

  // O_CREAT | O_EXCL, then unlink; the errors map as CopyFile's. Whether the
  // folder may be written is the system's answer for this process (root may
  // write on any folder but one on a read-only mount).
  FsResult ProbeWrite(const std::string& destination) override;

  // Always nullopt: Wine virtualizes no folder, so the game under Wine reads
  // the files in its own folder.
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override;

  // For tests: called as the bytes go, with the number copied so far, after
  // each chunk of at most 8 MiB (a reflink reports the whole file at once) and
  // at least once per copy, also an empty one. Returning false stops the copy as a failure:
  // kOther, reason "The copy was cancelled.". An empty hook does nothing.
  void SetCopyProgress(std::function<bool(std::uint64_t copied)> hook) {
    progress_ = std::move(hook);
  }

 private:
  std::string prefix_;
  std::function<bool(std::uint64_t)> progress_;
};

}  // namespace veltrask::swap
