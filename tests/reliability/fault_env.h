// What the fault table needs of the platform it runs on: the game's value in
// the real registry, a file held open as a running game holds it, the game seen
// through another folder, and the system's own texts for the faults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "files/filesystem.h"
#include "tests/support/temp_game.h"

namespace veltrask::testing {

// A registry value as stored: its type (REG_SZ is 1) and its bytes.
struct StoredValue {
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

// The key HKEY_LOCAL_MACHINE\SOFTWARE\EA GAMES\Need for Speed Most Wanted in the
// platform's real registry, set for one case at a time.
// - Linux: the system.reg of the game's Wine prefix, written as Wine writes it
//   for a 64-bit prefix (the key under Software\Wow6432Node).
// - Windows: the registry of the Wine prefix the tests run in, in the 32-bit
//   view that the tool reads. The destructor puts back what the key held
//   before (the value, or no value, or no key). Tests that use it must not run
//   beside others that set the value (CTest lock veltrask_install_dir).
class GameRegistry {
 public:
  explicit GameRegistry(const TempGame& game);
  ~GameRegistry();
  GameRegistry(const GameRegistry&) = delete;
  GameRegistry& operator=(const GameRegistry&) = delete;

  // No key at all.
  void RemoveKey();
  // The key, holding "Install Dir" as given, or no value when nullopt.
  void SetInstallDir(const std::optional<StoredValue>& value);

  // The platform's real registry adapter, new for each run (the Linux one
  // reads the file once, at its first open).
  std::unique_ptr<registry::RegistryAccess> Open() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A file held open until destroyed, as a running game holds its scene file.
// Windows: a handle with read access and the sharing given. Linux: a file
// descriptor, which stops nothing.
class HeldFile {
 public:
  enum class Sharing { kNone, kRead, kAll };
  HeldFile(const std::filesystem::path& file, Sharing sharing);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool open() const;
  // The bytes of the file the handle holds, from its start.
  std::string ReadAll();

 private:
  std::uintptr_t handle_;
};

// Whether a file that another handle holds open stops the swap: on Windows (and
// under Wine, for any open handle), but not on Linux, where a rename replaces
// the name and the holder goes on reading the file it opened.
extern const bool kOpenFilesStopTheSwap;

// The game as seen through another folder that shows the same files (a bind
// mount of `made_in`, the folder the game was made in, at `seen_in`): the
// installation folder to give the tool, and a file system for it.
struct GameView {
  std::string install_dir;
  std::string platforms_dir;
  std::unique_ptr<files::FileSystem> fs;
};
GameView ViewThrough(const TempGame& game, const std::filesystem::path& made_in,
                     const std::filesystem::path& seen_in);

// The system's text for each fault, as the adapters pass it on.
enum class Fault {
  kNoSuchFile,      // the source of a copy does not exist
  kReadOnlyFolder,  // the folder is on a read-only mount
  kDiskFull,
  kInUse,           // another handle holds the file (Windows)
};
std::string SystemText(Fault fault);

// A folder of the Linux machine the tests run on, as this program names it:
// itself on Linux; under Wine, on drive Z:, which Wine links to "/".
std::filesystem::path FolderFromLinux(const std::string& linux_path);

}  // namespace veltrask::testing
