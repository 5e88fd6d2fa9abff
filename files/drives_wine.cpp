// Wine's lookup of a path (dlls/ntdll/unix/file.c: the exact name, then a
// case-insensitive search of the folder), over lstat(2) and readdir(3).
#include "files/drives_wine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "base/path.h"
#include "base/system_posix.h"
#include "base/text.h"

namespace veltrask::files {
namespace {

// A path taken apart: where it starts and its components, not yet looked up.
struct Parsed {
  std::string root;
  std::vector<std::string> parts;
  bool trailing_separator = false;
};

// Splits `path` from `begin` on both separators. `lexical`: "." and ".." are
// dealt with as Windows does; otherwise only empty components are dropped.
void Split(const std::string& path, size_t begin, bool lexical, Parsed& parsed) {
  parsed.trailing_separator = IsSeparator(path.back());
  while (begin <= path.size()) {
    size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string part = path.substr(begin, end - begin);
    if (lexical && part == "..") {
      if (!parsed.parts.empty()) parsed.parts.pop_back();
    } else if (!part.empty() && !(lexical && part == ".")) {
      parsed.parts.push_back(std::move(part));
    }
    begin = end + 1;
  }
}

std::optional<Parsed> Parse(const std::string& prefix, const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  Parsed parsed;
  if (path[0] == '/') {
    if (path.size() > 1 && IsSeparator(path[1])) return std::nullopt;
    Split(path, 1, /*lexical=*/false, parsed);
    return parsed;
  }
  // "C:" and "C:x" are relative to the drive's current folder.
  if (prefix.empty() || !IsDrivePath(path)) return std::nullopt;
  const char letter = static_cast<char>(path[0] | 0x20);
  parsed.root = prefix + "/dosdevices/" + letter + ":";
  Split(path, 3, /*lexical=*/true, parsed);
  return parsed;
}

// kFailed: errno says why. kNoFolder: not there because the folder it is
// looked for in is not there (or is no folder).
enum class Lookup { kFound, kMissing, kNoFolder, kFailed };

// The entry of `folder` that `name` stands for: the exact name when it exists,
// else the first entry (in the folder's own order) equal without regard to
// case, as Wine's lookup does. Names that are not UTF-8 never match by case:
// their folding would make unrelated names equal. kFailed, errno set, when the
// folder cannot be searched: opened, or read to its end.
Lookup FindEntry(const std::string& folder, std::string& name) {
  struct stat st;
  const std::string exact = folder + "/" + name;
  if (lstat(exact.c_str(), &st) == 0) return Lookup::kFound;
  if (errno == ENOTDIR) return Lookup::kNoFolder;  // nothing is found inside a file
  if (errno != ENOENT) return Lookup::kFailed;
  std::vector<std::string> names;
  if (const int error = ListNames(folder.empty() ? "/" : folder, &names); error != 0) {
    errno = error;
    return error == ENOENT || error == ENOTDIR ? Lookup::kNoFolder : Lookup::kFailed;
  }
  const std::string folded = FoldCase(name);
  for (const std::string& candidate : names) {
    if (FoldCase(candidate) == folded && IsValidUtf8(candidate)) {
      name = candidate;
      return Lookup::kFound;
    }
  }
  return Lookup::kMissing;
}

std::string Join(const DiskPath& path, size_t count) {
  std::string joined = path.root;
  for (size_t i = 0; i < count; ++i) joined += "/" + path.names[i];
  return joined;
}

}  // namespace

int ListNames(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return errno;
  std::vector<std::string> listed;
  int error = 0;
  for (;;) {
    // readdir tells an error from the end of the folder only by errno.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") listed.push_back(name);
  }
  closedir(dir);
  if (error == 0) *names = std::move(listed);
  return error;
}

std::string DiskPath::Path() const {
  const std::string path = Join(*this, names.size());
  if (path.empty()) return "/";
  return trailing_separator ? path + "/" : path;
}

std::string DiskPath::Folder() const {
  const std::string folder = Join(*this, names.empty() ? 0 : names.size() - 1);
  return folder.empty() ? "/" : folder;
}

namespace {

// The key of the folder that the first `count` components of `parsed` name.
std::string FolderKey(const Parsed& parsed, size_t count) {
  std::string key = parsed.root;
  for (size_t i = 0; i < count; ++i) key += '\0' + parsed.parts[i];
  return key;
}

// Looks up parsed's components from `start` on, below the on-disk names
// found.names (of parsed's first `start` components); each folder found on
// the way (every component but the last) goes into `folders`, when given.
// What the look-up of component `start` gave (kFound when there is none).
Lookup LookUpFrom(const Parsed& parsed, size_t start, DiskPath& found, FolderMappings* folders) {
  Lookup first = Lookup::kFound;
  bool missing = false;
  for (size_t i = start; i < parsed.parts.size(); ++i) {
    std::string part = parsed.parts[i];
    if (!missing) {
      const Lookup lookup = FindEntry(Join(found, found.names.size()), part);
      if (i == start) first = lookup;
      missing = lookup != Lookup::kFound;
      if (lookup == Lookup::kFailed) found.lookup_error = errno;
      if (!missing && folders != nullptr && i + 1 < parsed.parts.size()) {
        std::vector<std::string> names = found.names;
        names.push_back(part);
        folders->found[FolderKey(parsed, i + 1)] = std::move(names);
      }
    }
    found.names.push_back(std::move(part));
  }
  return first;
}

}  // namespace

std::optional<DiskPath> FindOnDisk(const std::string& wine_prefix, const std::string& path,
                                   FolderMappings* folders) {
  std::optional<Parsed> parsed = Parse(NormalisedFolder(wine_prefix), path);
  if (!parsed) return std::nullopt;
  DiskPath found;
  found.root = parsed->root;
  found.trailing_separator = parsed->trailing_separator;
  // The longest run of folders on the way that this run has found already.
  size_t known = 0;
  if (folders != nullptr) {
    for (size_t count = parsed->parts.size() > 0 ? parsed->parts.size() - 1 : 0; count > 0;
         --count) {
      const auto it = folders->found.find(FolderKey(*parsed, count));
      if (it == folders->found.end()) continue;
      found.names = it->second;
      known = count;
      break;
    }
  }
  if (LookUpFrom(*parsed, known, found, folders) == Lookup::kNoFolder && known > 0) {
    // The folder found before is not there now: it went, or was renamed
    // meanwhile, so the whole way is looked up again.
    folders->found.clear();
    found.names.clear();
    found.lookup_error = 0;
    LookUpFrom(*parsed, 0, found, folders);
  }
  return found;
}

std::optional<std::string> LinuxPathOf(const std::string& wine_prefix, const std::string& path,
                                       FolderMappings* folders) {
  const std::optional<DiskPath> found = FindOnDisk(wine_prefix, path, folders);
  if (!found) return std::nullopt;
  return found->Path();
}

}  // namespace veltrask::files
