/*
 * Takes paths apart and joins them purely as text, in Windows and Linux forms alike, without
 * looking at the disk. RootLength says how much of a path is its root, and trimming, LastName and
 * ParentFolder rely on it so that "C:\" and "/" stay whole. Both slashes count as separators
 * everywhere, also in a Linux path.
 */
#include "base/path.h"

#include <algorithm>

namespace veltrask {
namespace {

// The length of the root at the start of `path`: 1 for "/", 3 for "X:\",
// 0 for none.
size_t RootLength(const std::string& path) {
  if (IsDrivePath(path)) return 3;
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

// Setting bit 0x20 turns an ASCII capital into its small letter ('C' 0x43 becomes 'c' 0x63), so
// one range check covers both, whatever the locale.
bool IsLetter(char c) {
  const char small = static_cast<char>(c | 0x20);
  return small >= 'a' && small <= 'z';
}

}  // namespace

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDrivePath(const std::string& path) {
  return path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

bool IsAbsoluteWindowsPath(const std::string& path) {
  if (IsDrivePath(path)) return true;
  // The third character must be a name's first, so "\\server" passes but "\\" and "///" do not.
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         !IsSeparator(path[2]);
}

std::string WithoutTrailingSeparators(std::string path) {
  // Keeps at least one character, so a path made only of separators does not become empty.
  const size_t keep = std::max<size_t>(RootLength(path), 1);
  while (path.size() > keep && IsSeparator(path.back())) path.pop_back();
  return path;
}

// Case and the kind of slash still count: "C:\Games\" equals "C:\Games" but not "c:\games".
bool SameFolderText(const std::string& a, const std::string& b) {
  return WithoutTrailingSeparators(a) == WithoutTrailingSeparators(b);
}

std::string LastName(const std::string& path) {
  const std::string trimmed = WithoutTrailingSeparators(path);
  if (trimmed.size() == RootLength(trimmed)) return {};
  const size_t sep = trimmed.find_last_of("\\/");
  return sep == std::string::npos ? trimmed : trimmed.substr(sep + 1);
}

std::string ParentFolder(const std::string& path) {
  const std::string trimmed = WithoutTrailingSeparators(path);
  if (trimmed.size() == RootLength(trimmed)) return {};
  const size_t sep = trimmed.find_last_of("\\/");
  if (sep == std::string::npos) return {};
  // The separator stays, so the parent of "C:\Games" is "C:\" and not "C:", which means the
  // drive's current folder.
  return trimmed.substr(0, sep + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name, char separator) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + separator + name;
}

std::string TildeInText(const std::string& text, const std::string& home_folder) {
  const std::string home = WithoutTrailingSeparators(home_folder);
  // An empty home would match without moving `at` forward and loop for ever; "/" would turn lone
  // slashes into tildes.
  if (home.size() <= 1) return text;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const char before = at == 0 ? '\n' : text[at - 1];
    const bool starts = before == ' ' || before == '\t' || before == '(' || before == '"' ||
                        before == '\n';
    const size_t end = at + home.size();
    const char after = end < text.size() ? text[end] : '\n';
    // With home "/home/al", "/home/al/x" becomes "~/x", while "/home/alice" stays because an 'i'
    // follows the match.
    const bool ends = after == '/' || after == ' ' || after == '\t' || after == '\n' ||
                      after == ')' || after == '"';
    if (starts && ends && text.compare(at, home.size(), home) == 0) {
      out += '~';
      at = end;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace veltrask
