// The Wine prefixes and game folders that the usual Linux game launchers keep,
// found from a home folder.
//
// Everything here only reads. A file or folder that is missing is passed over;
// one that is there but cannot be read, listed or looked at (a listing that
// fails part way, a loop of links, a name too long), or is larger than a
// launcher's file can be (kSmallFileBound), is passed over and named in
// LauncherFinds::unreadable; nothing here fails as a whole. Time is linear in
// what the files hold: each record is kept once by a set.
#pragma once

#include <string>
#include <vector>

#include "locate/game_locator.h"

namespace veltrask::locate {

// What the launchers of the user whose home folder is `home` (an absolute
// folder, normally $HOME; trailing slashes are ignored) keep. $WINEPREFIX
// plays no part; $WINE_PREFIXES does (winetricks).
//
// The game folders (`folders`), from the launchers' records of the game's exe
// (those whose file name is speed.exe in any letter case), in this order:
// - Steam: each shortcuts.vdf in userdata/<user>/config of every Steam root
//   below (the users 0 and ac are passed over): the folder of each shortcut's
//   Exe, then its StartDir when that is another folder; note `non-Steam game
//   "<AppName>"`.
// - Lutris: `exe:` under `game:` in each game's YAML (the places below), taken
//   from `prefix:` when it is not absolute; note the game's slug. Without a
//   `prefix:`, the first folder above the exe that is a prefix is offered as
//   the game's prefix too.
// - Heroic: `install` > `executable` of each game in sideload_apps/library.json
//   (~/.config/heroic and the Flatpak's config/heroic), then its
//   `folder_name` when that is another folder; note `sideloaded game "<title>"`.
// - Bottles: `path` of each program in `External_Programs` of each bottle's
//   bottle.yml (the bottles below): a "C:\..." path on the bottle's drives, a
//   Linux path as it is; note `bottle "<name>"`.
// - Faugus: `path` of each game in ~/.local/share/faugus-launcher/games.json
//   (and the Flatpak's); note the game's `title`.
//
// The prefixes (`prefixes`), in this order:
// - Wine: ~/.wine.
// - Lutris: the `prefix:` under `game:` in each *.yml of ~/.config/lutris/games,
//   ~/.local/share/lutris/games, ~/.var/app/net.lutris.Lutris/config/lutris/games
//   and ~/.var/app/net.lutris.Lutris/data/lutris/games; then every folder of
//   ~/Games and of the `game_path` under `system:` in ~/.config/lutris/system.yml.
// - Bottles: every folder of ~/.local/share/bottles/bottles and of
//   ~/.var/app/com.usebottles.bottles/data/bottles/bottles, then every folder
//   of the `custom_bottles_path` that the data.yml beside each of those two
//   bottles/ folders sets.
// - Steam: for each root ~/.steam/steam, ~/.local/share/Steam,
//   ~/.var/app/com.valvesoftware.Steam/.local/share/Steam, ~/.steam/root,
//   ~/.steam/debian-installation, ~/.var/app/com.valvesoftware.Steam/data/Steam,
//   ~/snap/steam/common/.local/share/Steam and
//   ~/.snap/data/steam/common/.local/share/Steam in turn (one reached twice is
//   read once), the root library itself and then each library folder that its
//   config/libraryfolders.vdf and steamapps/libraryfolders.vdf list (VdfPaths,
//   both formats): steamapps/compatdata/<app id>/pfx of each, noted "app <id>",
//   or `non-Steam game "<AppName>"` for a shortcut's. In the Flatpak's lists,
//   ~/.local/share/Steam is the Flatpak's own root. A library folder that is
//   listed but not there is named in `unreadable` ("not mounted" where it would
//   be a drive's mount point).
// - Heroic: every folder F of ~/Games/Heroic/Prefixes and every folder G of
//   each F, each followed by its pfx/ (F, F/pfx, G, G/pfx); then each
//   "winePrefix" (and its pfx/) in ~/.config/heroic/GamesConfig/*.json and
//   ~/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/*.json.
// - PlayOnLinux: every folder of ~/.PlayOnLinux/wineprefix.
// - winetricks: every folder of $WINE_PREFIXES, else of
//   ~/.local/share/wineprefixes.
// - CrossOver: every folder (bottle) of ~/.cxoffice.
// - PortProton: every folder of data/prefixes in the folder that the first
//   line of ~/.config/PortProton.conf names, then in
//   ~/.var/app/ru.linux_gaming.PortProton.
// - Faugus: the `prefix` of each game in games.json, then every folder of
//   ~/Faugus.
// - umu: every folder F of ~/Games/umu, each followed by F/pfx.
// Where a source yields several, they come in the order of their file or
// folder names (byte order), the entries of a file in the file's order.
//
// A folder counts as a prefix when it holds a system.reg that is no folder (a
// FIFO or a device there is named by the quick look) and a folder dosdevices
// or drive_c, links followed. A prefix reached more than
// once (by another path or through links) is listed once, where it came
// first, with the note that the same launcher gives it later if it had none.
// Its `used` time is that of pfx.lock beside it (Proton's), else of its
// system.reg. A path read from a file may begin with "~", "$HOME" or
// "${HOME}", which stand for `home`; a path that is then still relative is
// passed over, and one longer than the system takes (PATH_MAX) is passed over
// and named, as text, before it is made a path. The files are read by
// launcher_files.h; one it cannot make
// sense of gives nothing. Only the folders named above are listed, none is
// searched deeper, so a link loop costs one failed look-up at most.
LauncherFinds SearchLaunchers(const std::string& home);

// SearchLaunchers(home).prefixes.
std::vector<PrefixCandidate> FindLauncherPrefixes(const std::string& home);

}  // namespace veltrask::locate
