#include "locate/places_wine.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/system_wine.h"
#include "locate/launchers_wine.h"
#include "registry/game_key_scan.h"
#include "swap/wine_drives.h"

namespace veltrask::locate {
namespace {

constexpr size_t kQuickLookBlock = 256 * 1024;

std::string ErrorText(int error, const std::string& path) {
  return ErrnoText(error) + " (" + path + ")";
}

// mkdir -p: every missing folder of `folder` is made (0755 less the umask).
int MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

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

}  // namespace

registry::RegistryAccess* WinePlaces::Open(const PrefixFolder& prefix, View view) {
  if (prefix.empty()) return nullptr;
  std::unique_ptr<registry::WineRegistry>& slot = registries_[prefix];
  if (!slot) slot = std::make_unique<registry::WineRegistry>(prefix);
  if (view == View::kOther && !slot->Is64BitPrefix()) return nullptr;
  slot->SetNativeView(view == View::kOther);
  return slot.get();
}

swap::FileSystem& WinePlaces::For(const PrefixFolder& prefix) {
  std::unique_ptr<swap::WineFileSystem>& slot = files_[prefix];
  if (!slot) slot = std::make_unique<swap::WineFileSystem>(prefix);
  return *slot;
}

std::string WinePlaces::PickerPath(const PrefixFolder& prefix, const std::string& folder) {
  return swap::LinuxPathOf(prefix, folder).value_or("");
}

std::optional<FolderMemory::Entry> ConfigFileMemory::Load() {
  std::ifstream in(path_);
  if (!in) return std::nullopt;
  Entry entry;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "folder") entry.folder = line.substr(eq + 1);
    if (key == "prefix") entry.prefix = line.substr(eq + 1);
  }
  if (entry.folder.empty()) return std::nullopt;
  return entry;
}

std::string ConfigFileMemory::Save(const Entry& entry) {
  if (entry.folder.find('\n') != std::string::npos || entry.prefix.find('\n') != std::string::npos) {
    return "the folder's name holds a line break";
  }
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = path_.substr(0, slash);
    if (const int error = MakeFolders(folder)) return ErrorText(error, folder);
  }
  std::string text = "# Veltrask: the game's folder chosen by hand\nfolder=" + entry.folder + "\n";
  if (!entry.prefix.empty()) text += "prefix=" + entry.prefix + "\n";

  const std::string temp = path_ + "." + std::to_string(getpid()) + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ErrorText(errno, temp);
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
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

std::vector<PrefixCandidate> LauncherPrefixes::Find() { return FindLauncherPrefixes(home_); }

bool LauncherPrefixes::MayHoldGameKey(const PrefixFolder& prefix) {
  return SystemRegMayNameGameKey(prefix + "/system.reg");
}

bool SystemRegMayNameGameKey(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  const bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        static_cast<std::uint64_t>(st.st_size) <= kRegistryFileBound;
  registry::GameKeyScan scan;
  std::vector<char> block(readable ? kQuickLookBlock : 0);
  std::uint64_t total = 0;
  bool failed = !readable;
  while (!failed && !scan.decided()) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    total += static_cast<std::uint64_t>(got);
    failed = total > kRegistryFileBound;  // it grew while it was read
    scan.Feed(std::string_view(block.data(), static_cast<size_t>(got)));
  }
  close(fd);
  return !failed && scan.Finish();
}

LocatorSources WineSources(WinePlaces& places, FolderMemory& memory, PrefixFinder* prefixes) {
  LocatorSources sources;
  sources.default_prefix = DefaultWinePrefix();
  sources.prefix_from_environment = !WinePrefixFromEnvironment().empty();
  sources.registry = &places;
  sources.files = &places;
  sources.memory = &memory;
  sources.prefixes = prefixes;
  return sources;
}

std::string ConfigFilePath(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string base =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  return base + "/veltrask/veltrask.conf";
}

}  // namespace veltrask::locate
