// Fuzzes the reading of Steam's binary shortcuts.vdf (binary KeyValues, read
// by hand: no library reads it), the non-Steam games of each Steam user.
//
// Input: the whole file. Besides running free of crashes and undefined
// behaviour:
// - the shortcuts' texts hold no more bytes than the file;
// - a file that reads is still read the same with bytes after its end
//   (the reading stops at the end of the file's map);
// - the program of a shortcut's Exe and its path on drive Z: hold no more
//   bytes than Exe.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<locate::SteamShortcut> shortcuts;
  const bool read =
      locate::ShortcutsVdf(bytes, [&](const locate::SteamShortcut& s) { shortcuts.push_back(s); });
  fuzz::Require(read || shortcuts.empty(), "a file that cannot be read gave shortcuts");
  if (!read) return 0;
  size_t kept = 0;
  for (const locate::SteamShortcut& s : shortcuts) {
    kept += s.app_name.size() + s.exe.size() + s.start_dir.size();
    fuzz::Require(locate::Unquoted(s.exe).size() <= s.exe.size(), "Unquoted grew a path");
    const std::string program = locate::ShortcutProgram(s.exe);
    fuzz::Require(program.size() <= s.exe.size(), "ShortcutProgram grew a path");
    const auto on_z = locate::LinuxPathOfDriveZ(program);
    fuzz::Require(!on_z || on_z->size() < program.size(), "a path on drive Z: grew");
  }
  fuzz::Require(kept <= size, "the shortcuts outgrow the file");
  size_t longer = 0;
  const bool read_longer = locate::ShortcutsVdf(std::string(bytes) + "trailing",
                                                [&](const locate::SteamShortcut&) { ++longer; });
  fuzz::Require(read_longer && longer == shortcuts.size(), "bytes after the end changed it");
  return 0;
}
