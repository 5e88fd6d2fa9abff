// Where the game locator looks on Windows: the machine's registry in both
// views, the folder chosen by hand kept in HKEY_CURRENT_USER\Software\Veltrask
// (value "Game Folder"), the program's own folder and the one above it, the
// system's records of an install (Uninstall entries, Start-menu shortcuts),
// and the machine's file system. There is one place, prefix "".
#pragma once

#include <string>
#include <vector>

#include "registry/registry_win32.h"
#include "files/filesystem_win32.h"
#include "locate/game_locator.h"

namespace veltrask::locate {

constexpr const char* kMemoryKeyPath = "Software\\Veltrask";  // below HKEY_CURRENT_USER
constexpr const char* kMemoryValue = "Game Folder";

class Win32Places : public RegistryViews,
                    public FileSystems,
                    public FolderMemory,
                    public InstallRecords {
 public:
  // `memory_key`: the key below HKEY_CURRENT_USER that keeps the folder.
  explicit Win32Places(std::string memory_key = kMemoryKeyPath)
      : memory_key_(std::move(memory_key)) {}

  // k32: the 32-bit view, as the game sees it; kOther: KEY_WOW64_64KEY.
  registry::RegistryAccess* Open(const PrefixFolder& prefix, View view) override;
  files::FileSystem& For(const PrefixFolder&) override { return fs_; }
  std::string PickerPath(const Place& place) override { return place.folder; }
  // The full path (GetFullPathNameW), without a trailing backslash.
  std::string DiskFolder(const Place& place) override;

  // The REG_SZ "Game Folder"; nullopt when the key or value is missing, is not
  // a string, or cannot be read. The place's prefix is "".
  std::optional<Place> Load() override;
  // Creates the key if need be and writes the value (REG_SZ); the system's
  // text on failure.
  std::string Save(const Place& place) override;

  // The folders that the records of an install point to, in this order:
  // - the Uninstall entries (SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\*
  //   of HKEY_LOCAL_MACHINE, then of HKEY_CURRENT_USER, each in the 32-bit
  //   view and then the 64-bit one) whose DisplayName holds "Need for Speed"
  //   and "Most Wanted" in any letter case: their InstallLocation, else the
  //   folder of their DisplayIcon; launcher "Installed programs", note the
  //   DisplayName in quotes. Where both views are one key (HKEY_CURRENT_USER's,
  //   and every key on a 32-bit system), each entry is given once;
  // - the shortcuts (*.lnk, IShellLinkW) in the Start menu's programs of all
  //   users and then of the current user, up to four folders deep, whose
  //   target is a speed.exe: its folder; launcher "Start menu", note
  //   `shortcut "<its name>"`.
  // A key, value or file that cannot be read is passed over. `used` is the
  // time of the folder's speed.exe.
  std::vector<FolderCandidate> Records() override;

  // Sources for LocateGame over this machine, with the program's folders and
  // the records of an install.
  LocatorSources Sources();

 private:
  std::string memory_key_;
  registry::Win32Registry view32_{false};
  registry::Win32Registry view64_{true};
  files::Win32FileSystem fs_;
};

// The folder that holds the running program, then the folder above it, each
// ending in a backslash (GetModuleFileNameW); the one above is left out at a
// drive's root. Empty when the program's path cannot be had.
std::vector<std::string> ProgramFolders();

}  // namespace veltrask::locate
