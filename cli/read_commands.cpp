#include "cli/read_commands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "apply/find_game.h"
#include "base/options.h"
#include "game/game.h"
#include "messages/kinds.h"
#include "messages/not_found.h"
#include "messages/road.h"
#include "swap/scene_swap.h"

namespace veltrask::cli {
namespace {

using game::kActiveSceneFile;
using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;
using locate::LocatorSources;
using locate::LocatorStep;
using files::FileSystem;
using files::FileTest;
using files::FsError;
using files::FsResult;
using files::Presence;

// Catalogue entry `index`, 0 to kSceneCount - 1.
const SceneEntry& Scene(int index) { return kScenes[static_cast<size_t>(index)]; }

std::string WithLineBreak(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string EntryName(int index) {
  return std::to_string(index + 1) + " " + Scene(index).caption;
}

CommandOutput Failed(const std::string& message) {
  CommandOutput output;
  output.err = WithLineBreak(message);
  output.status = kExitFailed;
  return output;
}

// How the game was found, for --status.
std::string FoundBy(const apply::FoundGame& found) {
  if (found.given) return options::kGameDir;
  std::string how = messages::FoundBy(found.step);
  if (found.step == LocatorStep::kRegistry || found.step == LocatorStep::kRegistryOtherView) {
    how += std::string(", the value \"") + game::kInstallDirValue + "\" of " + game::kGameKeyPath;
  }
  return how;
}

// The Wine prefix the game was found on, and why that one: "<prefix>
// (<why>)", the launcher that keeps it or where the default prefix came from.
std::string PrefixWhy(const Command& command, const apply::FoundGame& found,
                      const LocatorSources& sources) {
  std::string why = found.launcher;
  if (why.empty() && (found.given || found.step != LocatorStep::kRemembered) &&
      found.place.prefix == sources.default_prefix) {
    if (!command.prefix.empty()) {
      why = options::kPrefix;
    } else {
      why = sources.prefix_from_environment ? "$WINEPREFIX" : "the default";
    }
  }
  return found.place.prefix + (why.empty() ? "" : " (" + why + ")");
}

// The hold on the game's folder that --list and --status take for their
// looks (see ReadCommand). False, with *message set, when another run held it
// all the time the command waited; true otherwise, with *lock null where the
// lock could not be asked for.
bool LockToLook(const Command& command, const apply::FoundGame& location,
                std::unique_ptr<files::FolderLock>* lock, std::string* message) {
  const FsResult locked =
      files::LockWaiting(*location.fs, location.platforms_dir, command.lock_patience, lock);
  if (locked.error != FsError::kInUse) return true;
  *message = messages::FolderBusyMessage(location.platforms_dir);
  return false;
}

// What --list says of a scene file or (`backup`) a backup's name.
std::string PresenceWord(const FileTest& test, bool backup) {
  switch (test.presence) {
    case Presence::kPresent:
      if (test.regular()) return "present";
      if (backup) break;
      return "present (" + messages::WhatStands(test.kind, test.target) + ")";
    case Presence::kAbsent:
      return "absent";
    case Presence::kNotAFile:
      if (backup) break;
      return "not a file: " + messages::WhatStands(test.kind, test.target);
    case Presence::kUnknown:
      return "not known (" + test.failure.reason + ")";
  }
  return "not a backup Veltrask made: " + messages::WhatStands(test.kind, test.target);
}

// Pads to `width` bytes (the catalogue's texts are ASCII).
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

CommandOutput ListCommand(const Command& command, CommandPlatform& platform) {
  LocatorSources sources = platform.Sources(command.prefix);
  apply::FoundGame location = apply::FindGame(command.game_dir, sources, nullptr);
  std::unique_ptr<files::FolderLock> lock;
  if (location.found && !LockToLook(command, location, &lock, &location.message)) {
    location.found = false;
  }
  CommandOutput output;
  for (int i = 0; i < kSceneCount; ++i) {
    const SceneEntry& entry = Scene(i);
    // Number, caption and scene file fill at most 71 columns; what is in the
    // game's folder follows on a line of its own, so that no line passes 79.
    std::string line = std::to_string(i + 1) + "  " + Padded(entry.caption, 37) + entry.scene_file;
    if (location.found) {
      const FileTest scene = location.fs->FileExists(location.platforms_dir + entry.scene_file);
      const FileTest backup = location.fs->FileExists(location.platforms_dir + entry.backup_file);
      // An indented line under the entry's; what stands at a name that is no
      // regular file can make it long, then the backup gets a line of its own.
      const std::string scene_word = PresenceWord(scene, false);
      const std::string backup_word = PresenceWord(backup, true);
      std::string state = "   scene file " + scene_word + ", backup " + backup_word;
      if (state.size() >= 80) state = "   scene file " + scene_word + ",\n   backup " + backup_word;
      line += "\n" + state;
      for (const FileTest* test : {&scene, &backup}) {
        if (test->presence == Presence::kUnknown) output.status = kExitFailed;
      }
    }
    output.out += line + "\n";
  }
  if (location.found) {
    std::vector<std::string> names;
    const FsResult listed = location.fs->ListFolder(location.platforms_dir, &names);
    if (!listed.ok()) {
      output.out += std::string("Kept copies of ") + kActiveSceneFile + ": not known (" +
                    listed.reason + ")\n";
      output.status = kExitFailed;
    } else if (const std::vector<std::string> kept = swap::KeptCopies(names); !kept.empty()) {
      output.out += std::string("Kept copies of ") + kActiveSceneFile +
                    " (as it was, matching no backup):\n";
      for (const std::string& name : kept) output.out += "   " + name + "\n";
    }
  }
  if (!location.found) {
    output.err = Failed(location.message).err;
    output.status = kExitFailed;
  }
  return output;
}

CommandOutput StatusCommand(const Command& command, CommandPlatform& platform) {
  LocatorSources sources = platform.Sources(command.prefix);
  const apply::FoundGame location = apply::FindGame(command.game_dir, sources, nullptr);
  if (!location.found) return Failed(location.message);
  std::unique_ptr<files::FolderLock> lock;
  if (std::string busy; !LockToLook(command, location, &lock, &busy)) return Failed(busy);
  CommandOutput output;
  output.out = "Platforms folder: " + location.platforms_dir + "\n";
  output.out += "Found by: " + FoundBy(location) + "\n";
  if (!location.place.prefix.empty()) {
    output.out += "Wine prefix: " + PrefixWhy(command, location, sources) + "\n";
  }
  std::string lines;
  if (!StatusLines(location.platforms_dir, *location.fs, &lines)) output.status = kExitFailed;
  output.out += lines;
  return output;
}

}  // namespace

CommandOutput ReadCommand(const Command& command, CommandPlatform& platform) {
  return command.kind == CommandKind::kList ? ListCommand(command, platform)
                                            : StatusCommand(command, platform);
}

bool StatusLines(const std::string& platforms_dir, FileSystem& fs, std::string* lines) {
  std::vector<int> present;
  std::string missing;
  std::string unreadable;  // a line for each file that could not be looked at
  std::string strays;      // a line for each backup's name that holds no backup
  for (int i = 0; i < kSceneCount; ++i) {
    const FileTest test = fs.FileExists(platforms_dir + Scene(i).backup_file);
    if (test.regular()) {
      present.push_back(i);
    } else if (test.absent()) {
      missing += std::string(missing.empty() ? "" : ", ") + Scene(i).backup_file;
    } else if (test.presence == Presence::kUnknown) {
      unreadable += std::string("Could not look at ") + Scene(i).backup_file + ": " +
                    test.failure.reason + "\n";
    } else {
      strays += std::string(Scene(i).backup_file) + " is " +
                messages::WhatStands(test.kind, test.target) + ", not a backup Veltrask made\n";
    }
  }
  if (present.empty() && unreadable.empty() && strays.empty()) {
    *lines = "Backups: none yet (the first --apply makes them)\n";
  } else if (static_cast<int>(present.size()) == kSceneCount) {
    *lines = "Backups: all " + std::to_string(kSceneCount) + " present\n";
  } else {
    *lines = "Backups: " + std::to_string(present.size()) + " of " + std::to_string(kSceneCount) +
             " present" + (missing.empty() ? "" : "; missing: " + missing) + "\n";
  }

  const std::string active = platforms_dir + kActiveSceneFile;
  std::uint64_t active_size = 0;
  if (FsResult r = fs.FileSize(active, &active_size); !r.ok()) {
    std::string why = ": " + r.reason;
    if (r.error == FsError::kNotFound) {
      const FileTest test = fs.FileExists(active);
      why = test.presence == Presence::kNotAFile
                ? " is " + messages::WhatStands(test.kind, test.target) + ", not a scene file"
                : " is missing";
    }
    *lines += std::string("Installed now: not known: ") + kActiveSceneFile + why + "\n" + strays;
    return false;
  }
  std::vector<int> matches;
  for (const int i : present) {
    const std::string backup = platforms_dir + Scene(i).backup_file;
    std::uint64_t size = 0;
    FsResult r = fs.FileSize(backup, &size);
    bool same = false;
    if (r.ok() && size == active_size) r = fs.SameBytes(active, backup, &same);
    if (!r.ok()) {
      // PlatformCrib.BIN itself may be what cannot be read: then it is told
      // once, not as a fault of every backup it was compared with.
      bool itself = false;
      if (FsResult own = fs.SameBytes(active, active, &itself); !own.ok()) {
        *lines += std::string("Installed now: not known: ") + kActiveSceneFile +
                  " cannot be read: " + own.reason + "\n" + unreadable + strays;
        return false;
      }
      unreadable += std::string("Could not compare ") + Scene(i).backup_file + ": " +
                    r.reason + "\n";
    } else if (same) {
      matches.push_back(i);
    }
  }
  std::string installed;
  for (size_t m = 0; m < matches.size(); ++m) {
    installed += (m == 0 ? "" : " or ") + EntryName(matches[m]);
  }
  if (matches.size() > 1) installed += " (their backups hold the same bytes)";
  std::vector<std::string> names;
  const FsResult listed = fs.ListFolder(platforms_dir, &names);
  const std::vector<std::string> kept = listed.ok() ? swap::KeptCopies(names)
                                                    : std::vector<std::string>{};
  if (matches.empty()) {
    if (!unreadable.empty()) {
      installed = "not known";
    } else if (present.empty()) {
      installed = "the game's own, no backup made yet";
    } else {
      installed = "none of the backups";
      for (const std::string& name : kept) {
        std::uint64_t size = 0;
        bool same = false;
        if (fs.FileSize(platforms_dir + name, &size).ok() && size == active_size &&
            fs.SameBytes(active, platforms_dir + name, &same).ok() && same) {
          installed += " (the same bytes as " + name + ")";
          break;
        }
      }
    }
  }
  *lines += "Installed now: " + installed + "\n" + unreadable + strays;
  if (!listed.ok()) {
    *lines += std::string("Kept copies of ") + kActiveSceneFile + ": not known (" +
              listed.reason + ")\n";
    return false;
  }
  if (!kept.empty()) {
    std::string text;
    for (const std::string& name : kept) text += (text.empty() ? "" : ", ") + name;
    *lines += std::string("Kept copies of ") + kActiveSceneFile +
              " (as it was, matching no backup): " + text + "\n";
  }
  return unreadable.empty();
}

}  // namespace veltrask::cli
