/*
 * Answers the locator's questions about Wine prefixes and Linux folders, and keeps the chosen
 * folder in a settings file. Registry and file-system objects are made once per prefix and handed
 * out again on later calls, so they live as long as the object that made them. Folder questions
 * build on each other: a place is mapped to a Linux path, that path is resolved, and when it
 * cannot be reached the drive link is examined before the mounts. A launcher's prefix is first
 * judged by a scan of its registry files in blocks, which can stop early.
 */
#include "locate/places_wine.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/system_posix.h"
#include "locate/config_text.h"
#include "locate/launchers_wine.h"
#include "registry/game_key_scan.h"
#include "registry/wine_registry_file.h"
#include "files/drives_wine.h"

namespace veltrask::locate {
namespace {

// The scan is asked after each block whether it is decided, so this is also the most that is read
// beyond the deciding bytes.
constexpr size_t kQuickLookBlock = 256 * 1024;

std::string ErrorText(int error, const std::string& path) {
  return ErrnoText(error) + " (" + path + ")";
}

// mkdir -p: every missing folder of `folder` is made (0755 less the umask).
int MakeFolders(const std::string& folder) {
  // Starts at 1 so that a leading "/" is not taken for an empty name. "/home/u/.config" makes
  // "/home", "/home/u" and then, at the string's end, the whole path.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  // EEXIST also comes back when a file has the name, so the end result is checked. stat follows
  // links: a link to a folder will do.
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// write may take fewer bytes than asked or be interrupted by a signal; the loop goes on from the
// first byte not yet written.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A drive's link, or the folder it points to, that could not be looked at
// (error, an errno value): missing where nothing is there or a file stands in
// the way (ENOENT, ENOTDIR), else unreadable with the system's text for error.
void SetLookFailure(Unreachable& why, int error, Unreachable::Why missing,
                    Unreachable::Why unreadable) {
  if (error != ENOENT && error != ENOTDIR) {
    why.why = unreadable;
    why.reason = ErrnoText(error);
  } else {
    why.why = missing;
  }
}

}  // namespace

registry::RegistryAccess* WinePlaces::Open(const PrefixFolder& prefix, View view) {
  if (prefix.empty()) return nullptr;
  std::unique_ptr<registry::WineRegistry>& slot = registries_[prefix];
  if (!slot) slot = std::make_unique<registry::WineRegistry>(prefix);
  if (view == View::kOther && !slot->Is64BitPrefix()) return nullptr;
  // Both views of a prefix are one object, and the latest Open sets the view for every holder of
  // the pointer. Finish reading in one view before opening the other.
  slot->SetNativeView(view == View::kOther);
  return slot.get();
}

files::FileSystem& WinePlaces::For(const PrefixFolder& prefix) { return LinuxFiles(prefix); }

files::LinuxFileSystem& WinePlaces::LinuxFiles(const PrefixFolder& prefix) {
  std::unique_ptr<files::LinuxFileSystem>& slot = files_[prefix];
  if (!slot) slot = std::make_unique<files::LinuxFileSystem>(prefix);
  return *slot;
}

std::string WinePlaces::PickerPath(const Place& place) {
  return LinuxFiles(place.prefix).LinuxPath(place.folder).value_or("");
}

std::string WinePlaces::DiskFolder(const Place& place) {
  const std::string path = PickerPath(place);
  if (path.empty()) return {};
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return NormalisedFolder(path);
  // realpath allocated the buffer, so it is copied before it is freed.
  const std::string resolved = real;
  std::free(real);
  return resolved;
}

Unreachable WinePlaces::WhyUnreachable(const Place& place) {
  const std::string& prefix = place.prefix;
  const std::string& folder = place.folder;
  std::string path;
  if (!prefix.empty() && folder.size() >= 2 && folder[1] == ':') {
    // Setting bit 0x20 lowers the letter, as Wine names its links: "D:\Games" looks at
    // dosdevices/d:, and taking 32 off again reports drive D.
    const char letter = static_cast<char>(folder[0] | 0x20);
    const std::string drive = prefix + "/dosdevices/" + letter + ":";
    Unreachable why;
    why.prefix = prefix;
    why.drive = static_cast<char>(letter - 32);
    struct stat st;
    // lstat looks at the link itself, so a missing link is told apart from a link whose target is
    // missing.
    if (lstat(drive.c_str(), &st) != 0) {
      SetLookFailure(why, errno, Unreachable::Why::kNoDrive, Unreachable::Why::kDriveUnreadable);
      return why;
    }
    if (S_ISLNK(st.st_mode) && stat(drive.c_str(), &st) != 0) {
      // Kept at once, as readlink below may overwrite errno.
      const int error = errno;
      std::string target(4096, '\0');
      const ssize_t n = readlink(drive.c_str(), target.data(), target.size());
      // readlink adds no terminator and returns the length, or -1, which leaves the target empty.
      target.resize(n > 0 ? static_cast<size_t>(n) : 0);
      why.target = target;
      SetLookFailure(why, error, Unreachable::Why::kDriveTargetMissing,
                     Unreachable::Why::kDriveTargetUnreadable);
      return why;
    }
    path = DiskFolder(place);
  } else if (!folder.empty() && folder[0] == '/') {
    path = folder;
  }
  // The drive itself is in order here, or the folder is no drive path. path stays empty for a
  // folder that is neither a drive path in a prefix nor a Linux path.
  Unreachable why;
  why.missing = MissingOnTheWayTo(path);
  if (why.missing.why == MissingOnTheWay::Why::kNotMounted) why.why = Unreachable::Why::kNotMounted;
  return why;
}

std::optional<Place> ConfigFileMemory::Load() {
  // A problem from an earlier Load must not outlast a later one that succeeds.
  unreadable_.reset();
  const FileContents file = ReadRegularFile(path_, kConfigFileBound);
  if (!file.ok()) {
    // A missing file only means that no folder was kept yet, so it is not reported as a problem.
    if (file.failure != ReadFailure::kMissing) unreadable_ = file.Problem(path_);
    return std::nullopt;
  }
  if (file.text.find('\0') != std::string::npos) {
    unreadable_ = ReadProblem{ReadProblem::Why::kHoldsNul, path_, {}, {}, 0, {}, {}};
  }
  return ParseConfigText(file.text);
}

std::string ConfigFileMemory::Save(const Place& entry) {
  if (entry.folder.find_first_of("\r\n") != std::string::npos ||
      entry.prefix.find_first_of("\r\n") != std::string::npos) {
    return "the folder's name holds a line break";
  }
  const size_t slash = path_.rfind('/');
  // A bare file name or a file directly below "/" has no folder to make.
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = path_.substr(0, slash);
    if (const int error = MakeFolders(folder)) return ErrorText(error, folder);
  }
  const std::string text = ConfigText(entry);

  // Beside the target because rename cannot cross file systems; the process id keeps two running
  // programs from writing the same temporary file.
  const std::string temp = path_ + "." + std::to_string(getpid()) + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ErrorText(errno, temp);
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  // Saved before close and unlink, which may change errno.
  const int write_error = errno;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    return ErrorText(write_error, temp);
  }
  if (rename(temp.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return ErrorText(error, path_);
  }
  return {};
}

LauncherFinds LauncherPrefixes::Find() { return SearchLaunchers(home_); }

bool LauncherPrefixes::MayHoldGameKey(const PrefixFolder& prefix,
                                      std::optional<ReadProblem>* unreadable) {
  // The game's keys and the installed programs are in both files: the
  // machine's (HKEY_LOCAL_MACHINE) and the user's (HKEY_CURRENT_USER).
  if (SystemRegMayNameGameKey(prefix + "/" + registry::kMachineRegistryFile, unreadable)) {
    return true;
  }
  // Held apart so that the user file's problem cannot overwrite the machine file's; it is passed
  // on only if the first file had none.
  std::optional<ReadProblem> user_unreadable;
  if (SystemRegMayNameGameKey(prefix + "/" + registry::kUserRegistryFile, &user_unreadable)) {
    return true;
  }
  if (unreadable != nullptr && !*unreadable) *unreadable = std::move(user_unreadable);
  return false;
}

bool SystemRegMayNameGameKey(const std::string& path, std::optional<ReadProblem>* unreadable) {
  RegularFileBlocks blocks(path, kRegistryFileBound, kQuickLookBlock);
  registry::GameKeyScan scan;
  while (!scan.decided()) {
    const std::string_view block = blocks.Next();
    // An empty block means the end or a failed read; the status below tells which.
    if (block.empty()) break;
    scan.Feed(block);
  }
  const FileContents& read = blocks.status();
  if (!read.ok()) {
    if (unreadable != nullptr && read.failure != ReadFailure::kMissing) {
      *unreadable = read.Problem(path);
    }
    // After a failed read the scan's partial view is dropped, and the caller learns of it only
    // through unreadable.
    return false;
  }
  return scan.Finish();
}

// The sources keep plain pointers to places, memory and prefixes, so these must outlive the
// result.
LocatorSources WineSources(WinePlaces& places, FolderMemory& memory, PrefixFinder* prefixes) {
  LocatorSources sources;
  sources.default_prefix = DefaultWinePrefix();
  sources.prefix_from_environment = !WinePrefixFromEnvironment().empty();
  sources.wine = true;
  sources.registry = &places;
  sources.files = &places;
  sources.memory = &memory;
  sources.prefixes = prefixes;
  sources.home = HomeFolder();
  return sources;
}

std::string ConfigFilePath(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A variable that is set but empty also falls back to the home folder, since its first character
  // is not "/".
  const std::string base =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  return base + "/veltrask/veltrask.conf";
}

}  // namespace veltrask::locate
