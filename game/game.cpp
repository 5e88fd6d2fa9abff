/*
 * Builds the swap's destination names and the platforms path from the catalogue's constants,
 * without touching the disk.
 */
#include "game/game.h"

namespace veltrask::game {

std::vector<std::string> SwapDestinations() {
  std::vector<std::string> names;
  for (const SceneEntry& entry : kScenes) names.push_back(entry.backup_file);
  names.push_back(kActiveSceneFile);
  return names;
}

std::string PlatformsDirOf(const std::string& install_dir) {
  if (install_dir.empty()) return {};
  std::string dir = install_dir;
  if (dir[0] == '/') {
    if (dir.back() != '/') dir += '/';
    return dir + kFrontendFolder + "/" + kPlatformsFolder + "/";
  }
  // Either separator counts as an ending, so "C:\NFS/" gives "C:\NFS/FRONTEND\PLATFORMS\" and
  // "C:\NFS" first gains a backslash.
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + kPlatformsSubdir;
}

}  // namespace veltrask::game
