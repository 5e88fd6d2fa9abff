#include <windows.h>
#undef CopyFile

#include <atomic>
#include <string>

#include "base/wide_win32.h"
#include "files/filesystem_win32.h"
#include "tests/support/temp_game.h"

namespace veltrask::testing {

namespace fs = std::filesystem;

const files::FsError kReadOnlyRefusal = files::FsError::kReadOnly;

// The installation folder's name holds letters outside every single-byte code
// page, so a narrow (ANSI) call anywhere on the way would miss it.
TempGame::TempGame(const fs::path& under) {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  root_ = (under.empty() ? fs::path(temp) : under) /
          (L"veltrask-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter));
  const fs::path install = root_ / fs::u8path("Need for Speed Мир ñ");
  native_platforms_ = install / "FRONTEND" / "PLATFORMS";
  fs::create_directories(native_platforms_);
  install_dir_ = Narrow(install.wstring()) + "\\";
  fs_ = std::make_unique<files::Win32FileSystem>();
}

TempGame::~TempGame() {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(root_, ec);
}

}  // namespace veltrask::testing
