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

// Every key that may hold kInstallDirValue, in the order they are read: the
// installer's own first, then where copy-installers and repacks write it (the
// same key under HKEY_CURRENT_USER) and where mod installers look for it
// (under "Electronic Arts" in place of "EA GAMES"). Each ends in kGameKeyName.
// The HKEY_CURRENT_USER keys have one view (Windows shares HKEY_CURRENT_USER's
// Software between the views; Wine's user.reg has no Wow6432Node).
struct GameKey {
  const char* path;
  bool machine;  // under HKEY_LOCAL_MACHINE, which has two views
};
inline constexpr std::array<GameKey, 4> kGameKeys = {{
    {kGameKeyPath, true},
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Electronic Arts\\Need for Speed Most Wanted", true},
    {"HKEY_CURRENT_USER\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted", false},
    {"HKEY_CURRENT_USER\\SOFTWARE\\Electronic Arts\\Need for Speed Most Wanted", false},
}};

// The installed programs' list, below HKEY_LOCAL_MACHINE (in each view) and
// HKEY_CURRENT_USER: a key per program, with its DisplayName and where it lies
// (InstallLocation, else the file of its DisplayIcon).
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kDisplayNameValue = "DisplayName";
constexpr const char* kInstallLocationValue = "InstallLocation";
constexpr const char* kDisplayIconValue = "DisplayIcon";

// The words that every name of the game holds, in small letters: a text
// without them (ASCII letters in any case) names no release of the game.
constexpr const char* kTitleWords = "most wanted";

// True when an installed program's DisplayName names the game: it holds
// kTitleWords and "need for speed" or the word "NFS" (the abbreviation
// players and repacks use: "NFS Most Wanted", "NFS: Most Wanted"), ASCII
// letters in any case. The 2012 game of the same name is named so too; it has
// no FRONTEND\PLATFORMS, so the folder check passes it over.
bool NamesTheGame(const std::string& display_name);

// The folder an installed program's entry gives: `install_location` when it
// is not empty, else the folder of the file that `display_icon` names (an
// icon's file, maybe in double quotes, maybe followed by ",<icon index>"),
// with its final separator; empty when neither gives a folder. Leading and
// trailing blanks are no part of either.
std::string UninstallFolder(const std::string& install_location, const std::string& display_icon);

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
