// The game's facts, in one place: where its installer records the folder, the
// folders inside it, its exe, and the scene catalogue with the captions the
// window shows. Everything that names the game, its key or a scene file takes
// the name from here.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace veltrask::game {

// The key and value that the game's installer writes, naming its folder.
constexpr const char* kGameKeyPath =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted";
constexpr const char* kInstallDirValue = "Install Dir";
// The last name of that key, which a quick look into a registry file searches.
constexpr const char* kGameKeyName = "Need for Speed Most Wanted";

// The folder of the scene files inside the game's folder: its two names.
constexpr const char* kFrontendFolder = "FRONTEND";
constexpr const char* kPlatformsFolder = "PLATFORMS";

// "FRONTEND\PLATFORMS", the two names with `separator` between them, as the
// player is told the folder and as PlatformsDirOf writes it.
std::string PlatformsSubfolder(char separator = '\\');

// The game's program, in the game's folder.
constexpr const char* kGameExe = "speed.exe";

// True when the last name of `path` is kGameExe, in any letter case.
bool IsGameExe(const std::string& path);

// One entry of the scene catalogue: the option button that selects it, that
// button's caption, the scene file in the platforms folder and its backup.
struct SceneEntry {
  const char* option;
  const char* caption;
  const char* scene_file;
  const char* backup_file;  // "b_" + scene_file
};

constexpr int kSceneCount = 6;

// The catalogue, in the order of the window's option buttons and of both
// phases of the swap. The window's option buttons take their names and
// captions from it.
inline constexpr std::array<SceneEntry, kSceneCount> kScenes = {{
    {"Option1", "Original (platform_crib)", "PlatformCrib.BIN", "b_PlatformCrib.BIN"},
    {"Option2", "Car Lot", "CAR_LOT.BIN", "b_CAR_LOT.BIN"},
    {"Option3", "Career SafeHouse", "CAREER_SAFEHOUSE.BIN", "b_CAREER_SAFEHOUSE.BIN"},
    {"Option4", "Customization Shop", "CUSTOMIZATION_SHOP.BIN", "b_CUSTOMIZATION_SHOP.BIN"},
    {"Option5", "Customization Shop - Backroom", "CUSTOMIZATION_SHOP_BACKROOM.BIN",
     "b_CUSTOMIZATION_SHOP_BACKROOM.BIN"},
    {"Option6", "Empty black screen with reflections", "NextGenSky.BIN", "b_NextGenSky.BIN"},
}};

// The scene file the game shows behind its menus (entry 1's scene file), and
// its backup.
constexpr const char* kActiveSceneFile = "PlatformCrib.BIN";
constexpr const char* kActiveSceneBackup = "b_PlatformCrib.BIN";

// The files the swap writes in the platforms folder: the six backups, then
// the active scene file.
std::vector<std::string> SwapDestinations();

// "<game folder>\FRONTEND\PLATFORMS\": the separator is added when the folder
// does not end in one. A folder of the Linux disk ("/home/u/NFS") gets '/' in
// place of '\'. Empty for an empty folder text.
std::string PlatformsDirOf(const std::string& install_dir);

}  // namespace veltrask::game
