// Where the game locator looks on Linux: the registries and drives of Wine
// prefixes (each read once per run), folders of the disk itself (prefix ""),
// and the folder chosen by hand, kept in a small settings file.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "registry/registry_wine.h"
#include "files/filesystem_linux.h"
#include "locate/game_locator.h"

namespace veltrask::locate {

class WinePlaces : public RegistryViews, public FileSystems {
 public:
  // A WineRegistry per prefix, made at its first use. k32 is the view of a
  // 32-bit program (the game's); kOther the 64-bit program's view, which only
  // a 64-bit prefix ("#arch=win64") has (nullptr otherwise, and for "").
  registry::RegistryAccess* Open(const PrefixFolder& prefix, View view) override;
  // A files::LinuxFileSystem per prefix; "" takes only Linux paths.
  files::FileSystem& For(const PrefixFolder& prefix) override;
  // The Linux path of a folder on the prefix's drives (a Linux path as it is);
  // empty when it does not map.
  std::string PickerPath(const Place& place) override;
  // The real path of PickerPath's (links resolved, no trailing slash); that
  // path as it is when it cannot be resolved.
  std::string DiskFolder(const Place& place) override;
  // A drive path whose drive's link in dosdevices/ is missing or points to a
  // folder that is not there (or that link, or where it points, could not be
  // looked at: the system's reason); a Linux path (or a drive's target) whose
  // mount point is missing (MissingOnTheWayTo, kNotMounted).
  Unreachable WhyUnreachable(const Place& place) override;

 private:
  files::LinuxFileSystem& LinuxFiles(const PrefixFolder& prefix);

  std::map<PrefixFolder, std::unique_ptr<registry::WineRegistry>> registries_;
  std::map<PrefixFolder, std::unique_ptr<files::LinuxFileSystem>> files_;
};

// The folder chosen by hand, in a settings file (locate/config_text.h).
class ConfigFileMemory : public FolderMemory {
 public:
  explicit ConfigFileMemory(std::string path) : path_(std::move(path)) {}

  // nullopt when the file is missing, names no folder or cannot be read: it
  // is opened without blocking (ReadRegularFile) and read only when it is a
  // regular file of at most kConfigFileBound bytes with no NUL byte.
  std::optional<Place> Load() override;
  // After Load: why, when the file is there but was not read
  // (FileContents::Problem, or kHoldsNul).
  std::optional<ReadProblem> Unreadable() const override { return unreadable_; }
  // Makes the file's folder (and those above it) when missing, writes a new
  // file beside it (the file's name + ".<pid>.tmp"), flushes it and renames it
  // over the file, so the file is whole at any moment, old or new. A text
  // holding a line break ('\n' or '\r', which a read drops) cannot be kept. The reason on failure: the system's
  // text and the path it concerns.
  std::string Save(const Place& place) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<ReadProblem> unreadable_;
};

// Of a settings file of one or two lines: a path is at most a few KiB.
constexpr std::size_t kConfigFileBound = std::size_t{64} << 10;

// The prefixes and game folders of the usual launchers below a home folder
// (SearchLaunchers), and the quick look into their system.reg, then their
// user.reg (SystemRegMayNameGameKey on each; the first problem is told).
class LauncherPrefixes : public PrefixFinder {
 public:
  explicit LauncherPrefixes(std::string home) : home_(std::move(home)) {}
  LauncherFinds Find() override;
  bool MayHoldGameKey(const PrefixFolder& prefix, std::optional<ReadProblem>* unreadable) override;

 private:
  std::string home_;
};

// Sources for LocateGame on Linux: step 1 reads DefaultWinePrefix(), which is
// the player's explicit choice when $WINEPREFIX is set (then no launcher's
// prefixes are searched); `prefixes` may be null (none searched). The home
// folder is HomeFolder().
LocatorSources WineSources(WinePlaces& places, FolderMemory& memory, PrefixFinder* prefixes);

// Whether the registry file at `path` may name the game's key
// (registry::GameKeyScan over it): false when it names none, and when it
// cannot be read, is not a regular file (it is opened without blocking, so a
// FIFO is never waited on) or is larger than kRegistryFileBound. Reads the
// file once, in blocks, and keeps no more of it than the scan does. When the
// file is there but cannot be read (or is too large), *unreadable (if given)
// says why (FileContents::Problem).
bool SystemRegMayNameGameKey(const std::string& path,
                             std::optional<ReadProblem>* unreadable = nullptr);

// $XDG_CONFIG_HOME/veltrask/veltrask.conf when XDG_CONFIG_HOME is an absolute
// path, else <home>/.config/veltrask/veltrask.conf.
std::string ConfigFilePath(const std::string& home);

}  // namespace veltrask::locate
