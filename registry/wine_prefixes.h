// The Wine prefixes that the usual Linux game launchers keep, found from a home
// folder, and the quick look into a prefix's system.reg for the game's key.
//
// Everything here only reads. A file that is missing, unreadable or not in the
// form expected is passed over; nothing here fails as a whole.
#pragma once

#include <string>
#include <vector>

#include "registry/registry.h"

namespace veltrask::registry {

// One Wine prefix that a launcher keeps.
struct PrefixCandidate {
  // The launcher as players know it: "Wine", "Lutris", "Bottles", "Steam",
  // "Heroic" or "PlayOnLinux".
  std::string launcher;
  // The prefix's folder (the one holding system.reg), as it was reached:
  // links in it are not resolved, trailing slashes are dropped.
  std::string prefix;
  // What the launcher calls the game or prefix, where that costs nothing more
  // to read: Lutris (a game's settings file): the game's slug; Steam: "app "
  // and the app id; Heroic (a game's settings file): the game's id. Empty
  // otherwise.
  std::string note;
};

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

// The key that the game's installer writes and its value naming the folder, as
// the reader takes them.
constexpr const char* kPrefixGameKeyPath =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted";
constexpr const char* kPrefixGameValue = "Install Dir";

// Whether the registry file at `system_reg_path` can hold the key
// SOFTWARE\EA GAMES\Need for Speed Most Wanted in either view, without
// parsing it: false only when the file cannot be read, is not a registry
// file, or names no key with a component "Need for Speed Most Wanted" (in any
// letter case, however the name is escaped). WineRegistry can then find the
// key in no view and through no link, since every key it reaches by that name
// is a key the file names. Reads the file once, in one pass.
bool MayHoldGameKey(const std::string& system_reg_path);

// A prefix that may hold the game's key, with what the reader read from it.
struct PrefixGameFolder {
  PrefixCandidate candidate;
  // "Install Dir" of kPrefixGameKeyPath as Registry::ReadStringValue reads it
  // over a WineRegistry on the prefix (the 32-bit view): the Windows folder
  // text, or why it could not be read (kNotFound when only the other view has
  // the key).
  ReadResult install_dir;
};

// The candidates whose system.reg MayHoldGameKey, in their order, each with
// its "Install Dir". The others are left out: the key is in neither view of
// their registry.
std::vector<PrefixGameFolder> ReadGameFolders(const std::vector<PrefixCandidate>& candidates);

}  // namespace veltrask::registry
