// Finding the game's folder on the road: the folder the caller names, or the
// game locator's findings (locate::Search), with the player's choice asked
// where it is theirs: which of several usable folders, whether to choose the
// folder by hand, and the folder picker until a usable folder is chosen. A
// caller that cannot ask (no Dialogs) is told what it would have been asked.
#pragma once

#include <string>

#include "apply/dialogs.h"
#include "base/path.h"
#include "files/filesystem.h"
#include "locate/game_locator.h"
#include "messages/not_found.h"

namespace veltrask::apply {

// Where the game is, and how it was found.
struct FoundGame {
  bool found = false;

  // found:
  Place place;                      // the game's folder, in its place's form
  files::FileSystem* fs = nullptr;  // the file system of that place
  std::string platforms_dir;        // PlatformsDirOf(place.folder)
  bool given = false;               // the caller named it (--game-dir)
  locate::LocatorStep step = locate::LocatorStep::kRegistry;  // not given: the step that found it
  std::string launcher;             // steps 3 (a record) and 4: where it came from; else empty
  // Where it came from, more closely: what the launcher or record calls the
  // game (steps 3 and 4; locate::Findings::note), and the key that named it
  // (step 1; one of game::kGameKeys). Empty where there is none.
  std::string note;
  std::string registry_key;
  // The game's folder on the disk (locate::FileSystems::DiskFolder): on Linux
  // the real path, also for a folder on a Wine prefix's drives.
  std::string disk_folder;
  // Why the folder chosen in this run could not be remembered (the system's
  // text); empty when it was, or nothing was to be remembered.
  std::string remember_error;

  // not found: what the caller tells the user (nothing was written); empty
  // when the player was told everything in the dialogs (said No, cancelled).
  // For a caller that cannot ask, `unasked` is the question it would have
  // been asked (kNone: none), and the message says what and which option
  // answers it (messages::NotAskedNotFoundMessage).
  messages::Question unasked = messages::Question::kNone;
  std::string message;
};

// Finds the game's folder. `game_dir` (the command line's --game-dir), when not
// empty: the game's folder or its FRONTEND\PLATFORMS, as the folder picker
// takes them (locate::UsableGameFolder), a folder of the disk on Linux when it
// begins with '/', else on the drives of the default prefix (Linux) or of the
// machine (Windows); no other place is looked in. Otherwise the game locator,
// then the questions through `dialogs` (null: a caller that cannot ask). A
// folder chosen among several or in the picker is remembered
// (locate::Remember). The boxes the registry's reader would show
// (messages::IncorrectFormat) are shown first; for a caller that cannot ask,
// their texts begin the message of a game not found.
FoundGame FindGame(const std::string& game_dir, locate::LocatorSources& sources, Dialogs* dialogs);

}  // namespace veltrask::apply
