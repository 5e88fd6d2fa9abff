// Path text, one vocabulary for the whole program: the separators, a path's
// last name and the folder above it, joining a name to a folder, the forms of
// an absolute Windows path, the home folder shown as "~", and the type for a
// place where a folder lives.
//
// Paths are UTF-8. Both '\' (Windows paths) and '/' (Linux paths, and Windows
// paths as a player may type them) separate names wherever a path is taken
// apart here; nothing here looks at the disk.
#pragma once

#include <string>

namespace veltrask {

// True for the two separators, '\' and '/'.
bool IsSeparator(char c);

// True when `path` is a drive path, "X:" followed by a separator.
bool IsDrivePath(const std::string& path);

// A folder the tool may work in: a drive path ("X:\...") or a UNC path
// ("\\server\share..."). Anything else would be resolved against a current
// folder.
bool IsAbsoluteWindowsPath(const std::string& path);

// `path` without its final separators; a root keeps its own ("/" and "X:\"
// stay as they are), and so does a path of one character.
std::string WithoutTrailingSeparators(std::string path);

// True when `a` and `b` are the same text but for final separators.
bool SameFolderText(const std::string& a, const std::string& b);

// The last name of `path`, final separators aside ("C:\a\b\" -> "b"); `path`
// itself when it has no separator. Empty for a root.
std::string LastName(const std::string& path);

// The folder above `path` (final separators aside), ending in its separator:
// "C:\a\" for "C:\a\b", "C:\" for "C:\a", "/a/" for "/a/b", "/" for "/a".
// Empty for a root ("/", "C:\") and for a name alone.
std::string ParentFolder(const std::string& path);

// `folder` followed by `name`, `separator` between them unless `folder` ends
// in a separator already (or is empty).
std::string JoinPath(const std::string& folder, const std::string& name, char separator);

// `text` with the home folder `home` (Linux) shown as "~" wherever a path
// starts with it: at the start of the text or of a line, or after a blank,
// '(' or '"', and goes on with '/' or ends there (at the text's end, a blank,
// ')' or '"'): only whole names count ("/home/pat" is not below "/home/p").
// Final separators of `home` are ignored; a `home` of "/" or "" changes
// nothing.
std::string TildeInText(const std::string& text, const std::string& home);

// What stands at a name, the name itself looked at: a link is not followed.
enum class FileKind {
  kNothing,  // no entry at the name, or a folder on the way missing
  kRegular,  // a regular file
  kLink,     // a symbolic link; on Windows also any other reparse point (a junction)
  kFolder,
  kFifo,     // a named pipe
  kDevice,   // a character or block device
  kOther,    // a socket, or a kind the system does not tell
};

// Where a folder lives. On Windows there is one place, the machine (prefix
// ""). On Linux a folder is a Windows path on the drives of a Wine prefix (the
// prefix's folder, the one that holds system.reg), or, with prefix "", a
// folder of the disk itself ("/home/u/NFS").
using PrefixFolder = std::string;

// A folder and its place: `folder` in the form its place takes.
struct Place {
  PrefixFolder prefix;
  std::string folder;

  bool operator==(const Place& other) const {
    return prefix == other.prefix && folder == other.folder;
  }
};

}  // namespace veltrask
