#include <stdlib.h>

#include <string>

#include "files/filesystem_linux.h"
#include "tests/support/temp_game.h"

namespace veltrask::testing {

namespace fs = std::filesystem;

const files::FsError kReadOnlyRefusal = files::FsError::kNoWriteMode;

// A small Wine prefix of its own: dosdevices/c: links to drive_c as in a real
// one. The folders on disk differ in letter case from the Windows path the tool
// is given, as they often do under Wine, and the installation folder's name is
// not ASCII.
TempGame::TempGame(const fs::path& under) {
  std::string pattern =
      ((under.empty() ? fs::temp_directory_path() : under) / "veltrask-test-XXXXXX").string();
  root_ = mkdtemp(pattern.data());
  const fs::path prefix = root_ / "prefix";
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  native_platforms_ = prefix / "drive_c" / "Games" / fs::u8path("Need for Speed Мир ñ") /
                      "FrontEnd" / "Platforms";
  fs::create_directories(native_platforms_);
  install_dir_ = "C:\\GAMES\\Need for Speed Мир ñ\\";
  wine_prefix_ = prefix.string();
  fs_ = std::make_unique<files::LinuxFileSystem>(wine_prefix_);
}

TempGame::~TempGame() {
  std::error_code ec;
  fs::permissions(native_platforms_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

}  // namespace veltrask::testing
