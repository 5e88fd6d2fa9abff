// A throwaway game installation on the real disk, for tests of the swap.
//
// It makes an installation folder with FRONTEND\PLATFORMS\ inside, names it as
// the tool sees it (a Windows path: on Linux, on the C: drive of a small Wine
// prefix of its own), hands out the platform's real FileSystem for those paths,
// and removes everything again, also when an assertion failed.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/filesystem.h"

namespace veltrask::testing {

// What the platform's FileSystem refuses a copy over a file that SetReadOnly
// marked with: kReadOnly (Windows) or kNoWriteMode (Linux).
extern const files::FsError kReadOnlyRefusal;

class TempGame {
 public:
  // Makes the game in a new folder inside `under` (a folder on this machine,
  // which must exist), or in the system's folder for temporary files when
  // `under` is empty.
  explicit TempGame(const std::filesystem::path& under = {});
  ~TempGame();
  TempGame(const TempGame&) = delete;
  TempGame& operator=(const TempGame&) = delete;

  // The installation folder as the registry holds it, with its final backslash.
  std::string install_dir() const { return install_dir_; }
  // install_dir() + "FRONTEND\PLATFORMS\".
  std::string platforms_dir() const { return install_dir_ + "FRONTEND\\PLATFORMS\\"; }
  // Where the platforms folder is on this machine.
  const std::filesystem::path& native_platforms() const { return native_platforms_; }
  // The Wine prefix that holds the game on Linux; empty on Windows.
  std::string wine_prefix() const { return wine_prefix_; }

  // The platform's real file system, for the paths above.
  files::FileSystem& fs() { return *fs_; }

  // Files in the platforms folder, by name.
  void Write(const std::string& name, const std::string& bytes);
  std::optional<std::string> Read(const std::string& name) const;
  void Remove(const std::string& name);
  // Windows: the read-only attribute; Linux: no write bit (how Wine shows
  // it). The platform's FileSystem refuses to copy over it with
  // kReadOnlyRefusal.
  void SetReadOnly(const std::string& name, bool read_only);
  // Every file in the platforms folder with its content.
  std::map<std::string, std::string> Snapshot() const;

  // Writes the six scene files with distinct contents ("scene:<name>").
  void WriteScenes();

 private:
  std::filesystem::path root_;  // removed by the destructor
  std::filesystem::path native_platforms_;
  std::string install_dir_;
  std::string wine_prefix_;
  std::unique_ptr<files::FileSystem> fs_;
};

// Distinct content for a scene file.
std::string SceneBytes(const std::string& name);

}  // namespace veltrask::testing
