/*
 * Gives tests direct access to the files in the game's platforms folder, by name, using
 * std::filesystem and streams. The swap's own FileSystem is not used here, so that what a test
 * prepares and reads back does not depend on the code it checks.
 */
#include "tests/support/temp_game.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "swap/scene_swap.h"

namespace veltrask::testing {

namespace fs = std::filesystem;

std::string SceneBytes(const std::string& name) { return "scene:" + name; }

void TempGame::Write(const std::string& name, const std::string& bytes) {
  std::ofstream out(native_platforms_ / fs::u8path(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::optional<std::string> TempGame::Read(const std::string& name) const {
  std::ifstream in(native_platforms_ / fs::u8path(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempGame::Remove(const std::string& name) {
  std::error_code ec;
  fs::remove(native_platforms_ / fs::u8path(name), ec);
}

// Works on all three write bits at once, so on Linux a mode is not restored exactly: 0640 becomes
// 0440, then 0662.
void TempGame::SetReadOnly(const std::string& name, bool read_only) {
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(native_platforms_ / fs::u8path(name), write,
                  read_only ? fs::perm_options::remove : fs::perm_options::add);
}

std::map<std::string, std::string> TempGame::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(native_platforms_)) {
    const std::string name = entry.path().filename().u8string();
    // What cannot be opened still gets an entry, so a stray one changes the snapshot's size.
    files[name] = Read(name).value_or("<unreadable>");
  }
  return files;
}

void TempGame::WriteScenes() {
  for (const game::SceneEntry& entry : game::kScenes) Write(entry.scene_file, SceneBytes(entry.scene_file));
}

}  // namespace veltrask::testing
