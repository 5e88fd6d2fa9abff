// Where a path the tool is given lies on the Linux disk, found the way Wine
// finds it: for players who run the game under Wine on Linux.
//
// Two kinds of path are understood:
// - a Windows path "X:\a\b" on the drives of a Wine prefix: it names
//   <prefix>/dosdevices/x:/a/b. Wine keeps one link per drive there
//   (c: -> ../drive_c, z: -> /, others where the user pointed them; link names
//   are lower case), and the OS follows it;
// - an absolute Linux path "/home/p/Games/nfs/FRONTEND\PLATFORMS\x", for a game
//   folder that was chosen on the disk itself (no prefix needed).
// In both, '\' and '/' separate components. Linux file names are
// case-sensitive and Windows names are not, so each component is looked up as
// Wine looks it up: the exact name first, then the first entry of its folder
// that is equal without regard to case (FoldCase).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrask::files {

// A path as found on the disk.
struct DiskPath {
  // The folder the components start from: "<prefix>/dosdevices/x:" for a drive
  // path, the empty text (the file system's root) for a Linux path.
  std::string root;
  // The components as they are named on disk; from the first one that does not
  // exist on, as they were given (a file about to be created gets the name it
  // was given).
  std::vector<std::string> names;
  bool trailing_separator = false;
  // 0, or the errno with which a folder on the way could not be searched (it
  // may not be read, or the system failed): the component looked up in it kept
  // its own spelling, although an entry that differs from it only in case may
  // be there.
  int lookup_error = 0;

  // The Linux path: root and names, ending in '/' when the given path did.
  // "/" for a Linux path with no names.
  std::string Path() const;
  // The folder that holds the last name ("/" for a Linux path of one name).
  // Only for a path with at least one name.
  std::string Folder() const;
};

// The folders that earlier look-ups found on the way to their paths, by the
// components as they were given, with their names on disk: one run's
// mappings, so that the folders on the way to each file in the game's folder
// are looked up once (FindOnDisk). A name is always looked up itself; only
// the folders above it are taken from here.
struct FolderMappings {
  std::map<std::string, std::vector<std::string>> found;
};

// The disk path for `path`, or nullopt when it is neither a drive path of the
// prefix nor an absolute Linux path:
// - `wine_prefix` is the prefix's folder (the one that holds dosdevices/ and
//   system.reg; trailing slashes are ignored). Empty: no prefix, and drive
//   paths do not map.
// - A drive path is "X:" followed by a separator. Empty and "." components are
//   dropped and ".." removes the component before it, as Windows does,
//   lexically, before any link is followed; ".." at the drive's root stays at
//   the root. A drive without a link in dosdevices/ maps all the same (nothing
//   is then found there).
// - A Linux path begins with one '/' ("//x" and "/\x" are network paths to
//   Windows and do not map). Empty components are dropped; "." and ".." are
//   left to the system, which resolves them after the links before them, as
//   Linux does.
// - Not mapped: relative paths, a UNC path ("\\server\share"), a
//   drive-relative one ("C:x"), a path holding a zero byte.
// With `folders`, the folders on the way that it holds are not looked up
// again (the path's last component always is), and those this look-up finds
// are added; a folder taken from there that is not there now makes it forget
// them all and look the whole way up again, so a folder that went or was
// renamed meanwhile is found as it is now.
std::optional<DiskPath> FindOnDisk(const std::string& wine_prefix, const std::string& path,
                                   FolderMappings* folders = nullptr);

// The names of the entries of the Linux folder `folder`, "." and ".." left
// out, in the folder's own order, stored in *names: 0, or the errno of
// opendir(3) or of the readdir(3) that failed part way (errno cleared before
// each, so an error is told from the folder's end); *names is then unchanged.
int ListNames(const std::string& folder, std::vector<std::string>* names);

// FindOnDisk(...)->Path(): the Linux path for a Windows path on the prefix's
// drives or for a Linux path, or nullopt when the path does not map.
std::optional<std::string> LinuxPathOf(const std::string& wine_prefix, const std::string& path,
                                       FolderMappings* folders = nullptr);

}  // namespace veltrask::files
