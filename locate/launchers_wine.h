// The Wine prefixes that the usual Linux game launchers keep, found from a home
// folder.
//
// Everything here only reads. A file that is missing, unreadable or not in the
// form expected is passed over; nothing here fails as a whole.
#pragma once

#include <string>
#include <vector>

#include "locate/game_locator.h"

namespace veltrask::locate {

// The prefixes that the launchers of the user whose home folder is `home` (an
// absolute folder, normally $HOME; trailing slashes are ignored) keep, in this
// order. $WINEPREFIX plays no part.
// - Wine: ~/.wine.
// - Lutris: the `prefix:` under `game:` in each *.yml of ~/.config/lutris/games,
//   ~/.local/share/lutris/games, ~/.var/app/net.lutris.Lutris/config/lutris/games
//   and ~/.var/app/net.lutris.Lutris/data/lutris/games; then every folder of
//   ~/Games.
// - Bottles: every folder of ~/.local/share/bottles/bottles and of
//   ~/.var/app/com.usebottles.bottles/data/bottles/bottles, then every folder
//   of the `custom_bottles_path` that the data.yml beside each of those two
//   bottles/ folders sets.
// - Steam: for ~/.steam/steam, ~/.local/share/Steam and
//   ~/.var/app/com.valvesoftware.Steam/.local/share/Steam in turn, the root
//   library itself and then each "path" that its steamapps/libraryfolders.vdf
//   lists: steamapps/compatdata/<app id>/pfx of each.
// - Heroic: every folder F of ~/Games/Heroic/Prefixes and every folder G of
//   each F, each followed by its pfx/ (F, F/pfx, G, G/pfx); then each
//   "winePrefix" (and its pfx/) in ~/.config/heroic/GamesConfig/*.json and
//   ~/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/*.json.
// - PlayOnLinux: every folder of ~/.PlayOnLinux/wineprefix.
// Where a source yields several, they come in the order of their file or
// folder names (byte order), the paths of libraryfolders.vdf in the file's
// order.
//
// A folder counts when it holds a regular file system.reg and a folder
// dosdevices or drive_c, links followed. A folder reached more than once (by
// another path or through links) is listed once, where it came first, with
// the note that the same launcher gives it later if it had none. A prefix path
// read from a file may begin with "~", "$HOME" or "${HOME}", which stand for
// `home`; a path that is then still relative is passed over. Of the YAML files
// only the plain and quoted scalar forms are read (a value in another form
// gives nothing); a libraryfolders.vdf or JSON file that is not well formed
// (an unterminated string, a bad escape, brackets that do not pair) gives
// nothing at all, nor does a file that is not a regular file.
// Only the folders named above are listed, none is searched deeper, so a link
// loop costs one failed look-up at most.
std::vector<PrefixCandidate> FindLauncherPrefixes(const std::string& home);

}  // namespace veltrask::locate
