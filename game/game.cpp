#include "game/game.h"

#include "base/path.h"
#include "base/text.h"

namespace veltrask::game {

std::vector<std::string> SwapDestinations() {
  std::vector<std::string> names;
  for (const SceneEntry& entry : kScenes) names.push_back(entry.backup_file);
  names.push_back(kActiveSceneFile);
  return names;
}

std::string PlatformsSubfolder(char separator) {
  return std::string(kFrontendFolder) + separator + kPlatformsFolder;
}

bool IsGameExe(const std::string& path) { return EqualsIgnoringCase(LastName(path), kGameExe); }

std::string PlatformsDirOf(const std::string& install_dir) {
  if (install_dir.empty()) return {};
  const char separator = install_dir[0] == '/' ? '/' : '\\';
  return JoinPath(install_dir, PlatformsSubfolder(separator), separator) + separator;
}

}  // namespace veltrask::game
