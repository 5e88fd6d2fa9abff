/*
 * Finds the game's folder, looks at its scene files and their backups, and turns what was seen
 * into text or JSON with an exit status. ReadCommand hands over to ListCommand, which words each
 * file as it looks, or to StatusCommand, which first gathers a FolderStatus through ReadStatus and
 * then has StatusText or StatusJson word it. Both keep one order: sources, FindGame, LockToLook,
 * then the looks, with the lock held until the command returns. ReadStatus takes no lock of its
 * own, and StatusText works from the FolderStatus alone, touching no file.
 */
#include "cli/read_commands.h"

#include <algorithm>
#include <string_view>
#include <memory>
#include <vector>

#include "apply/find_game.h"
#include "base/options.h"
#include "base/path.h"
#include "cli/json.h"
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

// Empty text stays empty, which keeps the rule of CommandOutput that a stream ends in a line break
// unless nothing is written to it.
std::string WithLineBreak(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Indexes count from 0 and printed entries from 1, so index 0 gives "1 " and the first caption.
std::string EntryName(int index) {
  return std::to_string(index + 1) + " " + Scene(index).caption;
}

// Leaves `out` empty. StatusCommand returns the result whole; ListCommand takes just its `err`,
// since it has lines of its own to keep.
CommandOutput Failed(const std::string& message) {
  CommandOutput output;
  output.err = WithLineBreak(message);
  output.status = kExitFailed;
  return output;
}

// How the game was found, for --status.
std::string FoundBy(const apply::FoundGame& found) {
  // Tested before the step, here and in FoundById: with a folder given on the command line, `step`
  // is not consulted.
  if (found.given) return options::kGameDir;
  std::string how = messages::FoundBy(found.step);
  if (found.step == LocatorStep::kRegistry || found.step == LocatorStep::kRegistryOtherView) {
    // The key on a line of its own, so that no line passes 80 columns.
    how += std::string(", the value \"") + game::kInstallDirValue + "\" of the key\n  " +
           (found.registry_key.empty() ? game::kGameKeyPath : found.registry_key);
  }
  return how;
}

// How the game was found, as --json names it: a word that stays.
const char* FoundById(const apply::FoundGame& found) {
  // Scripts read these words from the JSON, so they must stay as they are even when the wording of
  // FoundBy changes.
  if (found.given) return "game-dir";
  // Without a default label, a compiler that checks switches over enums can point out a step that
  // was added without a word here.
  switch (found.step) {
    case LocatorStep::kRegistry: return "registry";
    case LocatorStep::kRegistryOtherView: return "registry-other-view";
    case LocatorStep::kRemembered: return "remembered";
    case LocatorStep::kProgramFolder: return "program-folder";
    case LocatorStep::kInstallRecord: return "install-record";
    case LocatorStep::kLauncherFolder: return "launcher-folder";
    case LocatorStep::kLauncherPrefix: return "launcher-prefix";
    case LocatorStep::kCopiedFolder: return "copied-folder";
    case LocatorStep::kChosenPrefix: return "chosen-prefix";
    case LocatorStep::kPicked: return "picked";
  }
  return "";
}

// Linux: the folder as it is on the disk, links resolved; empty on Windows,
// whose paths are the disk's own.
std::string OnTheDisk(const apply::FoundGame& found, CommandPlatform& platform,
                      const LocatorSources& sources) {
  // The null test has to come before `sources.files` is used below. An empty result makes
  // StatusCommand leave out its "On the disk" line.
  if (!platform.ReadsWinePrefixes() || sources.files == nullptr) return {};
  return sources.files->DiskFolder({found.place.prefix, found.platforms_dir});
}

// The launcher or record the game was found by, and what it calls the game:
// "Lutris, Need for Speed: Most Wanted", `Steam, non-Steam game "NFS"`;
// empty for the other steps.
std::string Source(const apply::FoundGame& found) {
  // A note counts only together with a launcher: with no launcher the result is empty, whatever
  // the note holds.
  if (found.launcher.empty() || found.note.empty()) return found.launcher;
  return found.launcher + ", " + found.note;
}

// The Wine prefix the game was found on, and why that one: "<prefix>
// (<why>)", the launcher that keeps it (Source) or where the default prefix
// came from.
std::string PrefixWhy(const Command& command, const apply::FoundGame& found,
                      const LocatorSources& sources) {
  std::string why = Source(found);
  // Where the default prefix came from explains the find only if the game lies on that very prefix
  // and no launcher explains it already. A remembered folder was found through the memory of it,
  // so even on the default prefix no reason is added; `given` is tested first because the step
  // says nothing then.
  if (why.empty() && (found.given || found.step != LocatorStep::kRemembered) &&
      found.place.prefix == sources.default_prefix) {
    // The option is asked about before the environment, so a run with both names the option as the
    // reason.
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
  // The location must have been found, as its `fs` and folder are used here; both callers test
  // that first. *message is written just on the way to false, so ListCommand can pass the
  // location's own message.
  const FsResult locked =
      files::LockWaiting(*location.fs, location.platforms_dir, command.lock_patience, lock);
  if (locked.error != FsError::kInUse) return true;
  *message = messages::FolderBusyMessage(location.platforms_dir);
  return false;
}

// What --list says of a scene file or (`backup`) a backup's name.
std::string PresenceWord(const FileTest& test, bool backup) {
  // A `break` in this switch leads to the last return, the wording for a backup's name that holds
  // something other than a regular file. The same thing at a scene file's name still counts as
  // present when the test says kPresent, with what stands there in brackets.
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

// What --list --json says of a scene file or (`backup`) a backup's name: its
// state ("present", "absent", "other", "unknown") and what more is known.
Json PresenceJson(const FileTest& test, bool backup) {
  // The starting value covers the regular file, which needs no detail. The cases must sort as
  // those of PresenceWord do, or --list would say one thing in text and another in JSON.
  std::string state = "present";
  std::string detail;
  switch (test.presence) {
    case Presence::kPresent:
      if (!test.regular()) {
        // At a scene file's name this is still "present", with the detail telling what it is; at a
        // backup's name it is "other", as it does not count as a backup.
        state = backup ? "other" : "present";
        detail = messages::WhatStands(test.kind, test.target);
      }
      break;
    case Presence::kAbsent:
      state = "absent";
      break;
    case Presence::kNotAFile:
      state = "other";
      detail = messages::WhatStands(test.kind, test.target);
      break;
    case Presence::kUnknown:
      state = "unknown";
      detail = test.failure.reason;
      break;
  }
  return Json::Object({{"state", Json::String(state)}, {"detail", Json::StringOrNull(detail)}});
}

// Pads to `width` bytes (the catalogue's texts are ASCII).
std::string Padded(const std::string& text, size_t width) {
  // Text that fills the width still gets one blank, so two columns cannot run together, and the
  // subtraction, which is unsigned, cannot wrap. With a width of 37, a text of 30 bytes gets 7
  // blanks and one of 40 bytes gets 1.
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// The columns a console gives `text`: one a character.
int Columns(std::string_view text) {
  int columns = 0;
  // Counts the bytes that do not continue a UTF-8 character, those being 10xxxxxx in binary. "é"
  // is 0xC3 0xA9: the first gives 0xC0 under the mask and counts, the second gives 0x80 and does
  // not, so one column.
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// `text` with each line that an 80-column console would wrap (more than 79
// columns) folded at its blanks, the lines it continues on indented two more
// than its own. A word is never broken: one wider than a line (a long path)
// stands whole on a line of its own.
std::string Folded(const std::string& text) {
  constexpr int kWidth = 79;
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break is taken to the end of the text, and it leaves here with
    // one.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Set before the `continue` below, which would otherwise meet the same line forever. It may
    // pass the end of the text; the loop's condition ends it then.
    start = end + 1;
    if (Columns(line) <= kWidth) {
      out += line + "\n";
      continue;
    }
    // A line of nothing but blanks gives npos here: the word loop is then not entered, and the
    // line goes out as it stands.
    const size_t own = line.find_first_not_of(' ');
    // A line indented by 3 continues at 5, which sets its rest apart from the next line at the
    // same depth.
    const std::string indent(own + 2, ' ');
    std::string row = line.substr(0, own);
    bool first = true;
    // `at` equal to the size is still a turn, with an empty word, so a blank at the line's end is
    // seen too. After the last word `at` is one past the size, which ends the loop.
    for (size_t at = own; at <= line.size();) {
      size_t word_end = line.find(' ', at);
      if (word_end == std::string::npos) word_end = line.size();
      const std::string word = line.substr(at, word_end - at);
      at = word_end + 1;
      // The blank before the word is counted too: a row of 75 columns takes a word of 3 (75 + 1 +
      // 3 = 79) but not one of 4. The first word is exempt, or a long path at the start would
      // leave a row of mere indentation above it.
      if (!first && Columns(row + " " + word) > kWidth) {
        out += row + "\n";
        row = indent + word;
      } else {
        row += (first ? "" : " ") + word;
      }
      first = false;
    }
    out += row + "\n";
  }
  return out;
}

// Works in two passes, the entries and then the kept copies, building text and JSON side by side
// and choosing between them at the end. A game that is not found, or a busy folder, still yields
// the catalogue.
CommandOutput ListCommand(const Command& command, CommandPlatform& platform) {
  LocatorSources sources = platform.Sources(command.prefix);
  apply::FoundGame location = apply::FindGame(command.game_dir, sources, nullptr);
  // Declared after `location`, so it is destroyed before it: the hold taken through `location.fs`
  // is let go while the location still exists. It must stay in this scope, as the looks below rely
  // on it up to the last one.
  std::unique_ptr<files::FolderLock> lock;
  if (location.found && !LockToLook(command, location, &lock, &location.message)) {
    // From here on a busy folder is treated as a game not found: no looks, nulls in the JSON, and
    // the message that LockToLook left in `location.message` on standard error.
    location.found = false;
  }
  CommandOutput output;
  Json entries = Json::Array();
  for (int i = 0; i < kSceneCount; ++i) {
    const SceneEntry& entry = Scene(i);
    Json json = Json::Object({{"entry", Json::Number(i + 1)},
                              {"caption", Json::String(entry.caption)},
                              {"scene_file", Json::String(entry.scene_file)},
                              {"backup_file", Json::String(entry.backup_file)}});
    // Number, caption and scene file fill at most 71 columns; what is in the
    // game's folder follows on a line of its own, so that no line passes 79.
    std::string line = std::to_string(i + 1) + "  " + Padded(entry.caption, 37) + entry.scene_file;
    // Names are joined to the folder without a separator, so `platforms_dir` has to end in one.
    if (location.found) {
      const FileTest scene = location.fs->FileExists(location.platforms_dir + entry.scene_file);
      const FileTest backup = location.fs->FileExists(location.platforms_dir + entry.backup_file);
      // An indented line under the entry's; what stands at a name that is no
      // regular file can make it long, then the backup gets a line of its own.
      const std::string scene_word = PresenceWord(scene, false);
      const std::string backup_word = PresenceWord(backup, true);
      std::string state = "   scene file " + scene_word + ", backup " + backup_word;
      // Measured in bytes, so a state of 79 stays on one line and one of 80 is split after the
      // comma. Names beyond ASCII have more bytes than columns and may split a little early;
      // Folded still deals with a half that is too wide.
      if (state.size() >= 80) state = "   scene file " + scene_word + ",\n   backup " + backup_word;
      line += "\n" + state;
      json.Add("scene", PresenceJson(scene, false));
      json.Add("backup", PresenceJson(backup, true));
      for (const FileTest* test : {&scene, &backup}) {
        // Just a look that failed makes the run a failure. An absent file, or something else at
        // its name, is an answer like any other.
        if (test->presence == Presence::kUnknown) output.status = kExitFailed;
      }
    } else {
      // The keys are there in either case, so a reader of the JSON finds the same shape for each
      // entry.
      json.Add("scene", Json::Null());
      json.Add("backup", Json::Null());
    }
    entries.Add(std::move(json));
    output.out += line + "\n";
  }
  Json kept_json;  // null: not known, or the game not found
  std::string kept_error;
  if (location.found) {
    std::vector<std::string> names;
    const FsResult listed = location.fs->ListFolder(location.platforms_dir, &names);
    if (!listed.ok()) {
      output.out += std::string("Kept copies of ") + kActiveSceneFile + ": not known (" +
                    listed.reason + ")\n";
      kept_error = listed.reason;
      // The entries already gathered are still printed; the status alone tells a script that the
      // answer has a gap.
      output.status = kExitFailed;
    } else {
      const std::vector<std::string> kept = swap::KeptCopies(names);
      // Made an array before anything is added, so that "no kept copies" is an empty array while a
      // folder that could not be listed stays null.
      kept_json = Json::Array();
      for (const std::string& name : kept) kept_json.Add(Json::String(name));
      if (!kept.empty()) {
        output.out += std::string("Kept copies of ") + kActiveSceneFile +
                      " (as it was, matching no backup):\n";
        for (const std::string& name : kept) output.out += "   " + name + "\n";
      }
    }
  }
  if (command.json) {
    // Replaces the text gathered so far. For a busy folder `platforms_folder` is null as well,
    // although the folder was found, because `found` was cleared above.
    output.out = Json::Object({{"platforms_folder", location.found
                                                         ? Json::String(location.platforms_dir)
                                                         : Json::Null()},
                               {"entries", std::move(entries)},
                               {"kept_copies", std::move(kept_json)},
                               {"kept_copies_error", Json::StringOrNull(kept_error)}})
                     .Text();
  } else {
    // JSON is kept out of this: folding at blanks would put line breaks inside its strings.
    output.out = Folded(output.out);
  }
  if (!location.found) {
    // Takes over the error text but not the whole output, so that the catalogue already in `out`
    // is kept.
    output.err = Failed(location.message).err;
    output.status = kExitFailed;
  }
  return output;
}

// --status as JSON (docs/json.md).
Json StatusJson(const apply::FoundGame& location, const std::string& on_disk,
                const FolderStatus& status) {
  using Backup = FolderStatus::Backup;
  // The three word tables in this function are indexed by an enum's value, so each must keep the
  // order of its enum in the header. A value put in the middle of an enum would silently shift the
  // words after it.
  Json backups = Json::Array();
  for (const Backup& b : status.backups) {
    static constexpr const char* kStates[] = {"present", "absent", "unknown", "other"};
    backups.Add(Json::Object({{"entry", Json::Number(b.entry + 1)},
                              {"file", Json::String(Scene(b.entry).backup_file)},
                              {"state", Json::String(kStates[static_cast<int>(b.state)])},
                              {"detail", Json::StringOrNull(b.detail)},
                              {"compare_error", Json::StringOrNull(b.compare_error)}}));
  }
  // kUnreadable, a size that could not be had, is "unknown" here; "unreadable" stands for
  // kCannotBeRead, where the bytes could not be read.
  static constexpr const char* kActive[] = {"present", "missing", "other", "unknown",
                                            "unreadable"};
  static constexpr const char* kInstalled[] = {"entries", "games-own", "none", "unknown"};
  Json matches = Json::Array();
  for (const int i : status.matches) {
    matches.Add(Json::Object({{"entry", Json::Number(i + 1)},
                              {"caption", Json::String(Scene(i).caption)}}));
  }
  Json kept;
  // When the folder was not listed, `kept` stays null and `kept_copies_error` can give the reason;
  // an empty array means it was listed and held none.
  if (status.kept_known) {
    kept = Json::Array();
    for (const std::string& name : status.kept) kept.Add(Json::String(name));
  }
  return Json::Object(
      {{"platforms_folder", Json::String(location.platforms_dir)},
       {"on_disk", Json::StringOrNull(on_disk)},
       {"found_by", Json::String(FoundById(location))},
       {"launcher", Json::StringOrNull(location.launcher)},
       {"launcher_name", Json::StringOrNull(location.note)},
       {"registry_key", Json::StringOrNull(location.registry_key)},
       {"wine_prefix", Json::StringOrNull(location.place.prefix)},
       {"backups", std::move(backups)},
       {"active_scene",
        Json::Object({{"file", Json::String(kActiveSceneFile)},
                      {"state", Json::String(kActive[static_cast<int>(status.active)])},
                      {"detail", Json::StringOrNull(status.active_detail)}})},
       {"installed",
        Json::Object({{"state", Json::String(kInstalled[static_cast<int>(status.installed)])},
                      {"entries", std::move(matches)},
                      {"same_as_kept", Json::StringOrNull(status.same_as_kept)}})},
       {"kept_copies", std::move(kept)},
       {"kept_copies_error", Json::StringOrNull(status.kept_error)},
       {"complete", Json::Bool(status.complete())}});
}

// Unlike --list, it has nothing to print without the folder, so a game not found and a busy folder
// both end it with an error alone.
CommandOutput StatusCommand(const Command& command, CommandPlatform& platform) {
  LocatorSources sources = platform.Sources(command.prefix);
  const apply::FoundGame location = apply::FindGame(command.game_dir, sources, nullptr);
  if (!location.found) return Failed(location.message);
  // Held to the end of the function, and so across the whole of ReadStatus, which compares several
  // files and needs them to belong to one state of the folder.
  std::unique_ptr<files::FolderLock> lock;
  if (std::string busy; !LockToLook(command, location, &lock, &busy)) return Failed(busy);
  CommandOutput output;
  const std::string on_disk = OnTheDisk(location, platform, sources);
  const FolderStatus status = ReadStatus(location.platforms_dir, *location.fs);
  // What is known is still printed below; an incomplete answer changes the exit status, not the
  // output.
  if (!status.complete()) output.status = kExitFailed;
  if (command.json) {
    output.out = StatusJson(location, on_disk, status).Text();
    return output;
  }
  // The folders' lines are never folded, so that a script or a player can
  // take each path whole from its line.
  output.out = "Platforms folder: " + location.platforms_dir + "\n";
  // Shown just when it tells something new: a path that SameFolderText takes for the same folder
  // would repeat the line above.
  if (!on_disk.empty() && !SameFolderText(on_disk, location.platforms_dir)) {
    output.out += "On the disk: " + on_disk + "\n";
  }
  output.out += Folded("Found by: " + FoundBy(location) + "\n");
  if (!location.place.prefix.empty()) {
    output.out += "Wine prefix: " + PrefixWhy(command, location, sources) + "\n";
  } else if (!location.launcher.empty()) {
    // A launcher's record of a folder outside any prefix: the prefix's line
    // would have named it.
    output.out += Folded("Launcher: " + Source(location) + "\n");
  }
  output.out += Folded(StatusText(status));
  return output;
}

}  // namespace

// Every kind but kList goes to StatusCommand, so the caller must send the kinds that belong to
// other commands elsewhere.
CommandOutput ReadCommand(const Command& command, CommandPlatform& platform) {
  return command.kind == CommandKind::kList ? ListCommand(command, platform)
                                            : StatusCommand(command, platform);
}

// Goes from the backups' names to the active file, the comparisons, the folder's listing and last
// the verdict, each step using the ones before. File names are appended directly, so
// `platforms_dir` must end in a separator. The caller holds the folder's lock if other runs may
// write there.
FolderStatus ReadStatus(const std::string& platforms_dir, FileSystem& fs) {
  FolderStatus status;
  for (int i = 0; i < kSceneCount; ++i) {
    FolderStatus::Backup backup{i, FolderStatus::Backup::State::kPresent, {}, {}};
    const FileTest test = fs.FileExists(platforms_dir + Scene(i).backup_file);
    if (test.regular()) {
      // `present` takes in regular files alone, and the comparisons below run over it; a backup
      // that is absent, unknown or something else is not opened for its bytes.
      status.present.push_back(i);
    } else if (test.absent()) {
      backup.state = FolderStatus::Backup::State::kAbsent;
    } else if (test.presence == Presence::kUnknown) {
      backup.state = FolderStatus::Backup::State::kUnknown;
      backup.detail = test.failure.reason;
    } else {
      backup.state = FolderStatus::Backup::State::kOther;
      backup.detail = messages::WhatStands(test.kind, test.target);
    }
    // Pushed for every entry whatever its state, so that position i in `backups` is entry i. The
    // comparison loop below indexes it that way.
    status.backups.push_back(backup);
  }

  const std::string active = platforms_dir + kActiveSceneFile;
  std::uint64_t active_size = 0;
  if (FsResult r = fs.FileSize(active, &active_size); !r.ok()) {
    status.active = FolderStatus::Active::kUnreadable;
    status.active_detail = r.reason;
    // A size that is "not found" can also come from something at the name that is no file, so a
    // second look tells the two apart. Other errors keep the system's reason set above.
    if (r.error == FsError::kNotFound) {
      const FileTest test = fs.FileExists(active);
      const bool other = test.presence == Presence::kNotAFile;
      status.active = other ? FolderStatus::Active::kNotAFile : FolderStatus::Active::kMissing;
      status.active_detail = other ? messages::WhatStands(test.kind, test.target) : "";
    }
    // Returning here leaves `kept_known` false, and complete() is false too.
    status.installed = FolderStatus::Installed::kUnknown;
    return status;
  }
  for (const int i : status.present) {
    const std::string backup = platforms_dir + Scene(i).backup_file;
    std::uint64_t size = 0;
    FsResult r = fs.FileSize(backup, &size);
    bool same = false;
    // `r` is reused so that a failed size and a failed comparison meet in the one test below. With
    // an active file of 1000 bytes, a backup of 1200 is settled by size: `r` is ok, `same` stays
    // false, and the entry is simply no match.
    if (r.ok() && size == active_size) r = fs.SameBytes(active, backup, &same);
    if (!r.ok()) {
      // PlatformCrib.BIN itself may be what cannot be read: then it is told
      // once, not as a fault of every backup it was compared with.
      bool itself = false;
      // Comparing the active file with itself needs no other file to be readable. If even this
      // fails, the fault lies with the active file; if it succeeds, the backup is to blame and
      // gets the error.
      if (FsResult own = fs.SameBytes(active, active, &itself); !own.ok()) {
        status.active = FolderStatus::Active::kCannotBeRead;
        status.active_detail = own.reason;
        status.installed = FolderStatus::Installed::kUnknown;
        // Matches found before the failure are dropped, so that none stands beside an `installed`
        // of kUnknown.
        status.matches.clear();
        return status;
      }
      status.backups[static_cast<size_t>(i)].compare_error = r.reason;
    } else if (same) {
      status.matches.push_back(i);
    }
  }
  std::vector<std::string> names;
  const FsResult listed = fs.ListFolder(platforms_dir, &names);
  status.kept_known = listed.ok();
  status.kept_error = listed.ok() ? "" : listed.reason;
  if (listed.ok()) status.kept = swap::KeptCopies(names);
  const bool compare_failed =
      std::any_of(status.backups.begin(), status.backups.end(),
                  [](const FolderStatus::Backup& b) { return !b.compare_error.empty(); });
  const bool looked_at_all =
      std::none_of(status.backups.begin(), status.backups.end(), [](const FolderStatus::Backup& b) {
        return b.state == FolderStatus::Backup::State::kUnknown;
      });
  // The order decides. One match is enough for an answer, even if another backup could not be
  // read. Without a match, one backup not looked at or compared forbids "none", since it might
  // have been the one. Just then may an empty `present` mean the game's own file.
  if (!status.matches.empty()) {
    status.installed = FolderStatus::Installed::kEntries;
  } else if (compare_failed || !looked_at_all) {
    status.installed = FolderStatus::Installed::kUnknown;
  } else if (status.present.empty()) {
    status.installed = FolderStatus::Installed::kGamesOwn;
  } else {
    status.installed = FolderStatus::Installed::kNone;
    // Searched just when no backup matches, and the first copy with the same bytes ends it. A copy
    // whose size or bytes cannot be read is passed over as no match.
    for (const std::string& name : status.kept) {
      std::uint64_t size = 0;
      bool same = false;
      if (fs.FileSize(platforms_dir + name, &size).ok() && size == active_size &&
          fs.SameBytes(active, platforms_dir + name, &same).ok() && same) {
        status.same_as_kept = name;
        break;
      }
    }
  }
  return status;
}

// Something else at a backup's name (kOther) does not count against it, since that was seen and
// can be told. A match does not make up for another backup that failed: `installed` can be
// kEntries while this is false.
bool FolderStatus::complete() const {
  if (active != Active::kPresent || !kept_known) return false;
  return std::none_of(backups.begin(), backups.end(), [](const Backup& b) {
    return b.state == Backup::State::kUnknown || !b.compare_error.empty();
  });
}

// Sorts the backups into four texts first, so that the lines come out grouped by kind, in
// catalogue order within each group.
std::string StatusText(const FolderStatus& status) {
  std::string missing;
  std::string unreadable;  // a line for each file that could not be looked at
  std::string strays;      // a line for each backup's name that holds no backup
  std::string not_compared;
  for (const FolderStatus::Backup& b : status.backups) {
    const char* name = Scene(b.entry).backup_file;
    switch (b.state) {
      case FolderStatus::Backup::State::kPresent:
        if (!b.compare_error.empty()) {
          not_compared += std::string("Could not compare ") + name + ": " + b.compare_error + "\n";
        }
        break;
      case FolderStatus::Backup::State::kAbsent:
        missing += std::string(missing.empty() ? "" : ", ") + name;
        break;
      case FolderStatus::Backup::State::kUnknown:
        unreadable += std::string("Could not look at ") + name + ": " + b.detail + "\n";
        break;
      case FolderStatus::Backup::State::kOther:
        strays += std::string(name) + " is " + b.detail + ", not a backup Veltrask made\n";
        break;
    }
  }
  std::string lines;
  // "None yet" needs all three to be empty: with no backup present but one name unreadable or
  // taken by something else, the last branch says 0 of the count instead.
  if (status.present.empty() && unreadable.empty() && strays.empty()) {
    lines = "Backups: none yet (the first --apply makes them)\n";
  } else if (static_cast<int>(status.present.size()) == kSceneCount) {
    lines = "Backups: all " + std::to_string(kSceneCount) + " present\n";
  } else {
    // `missing` names just the absent ones, so the numbers need not add up: with four present, one
    // absent and one that could not be looked at, this says 4 of 6 and names one file; the sixth
    // is left to the lines gathered in `unreadable`.
    lines = "Backups: " + std::to_string(status.present.size()) + " of " +
            std::to_string(kSceneCount) + " present" +
            (missing.empty() ? "" : "; missing: " + missing) + "\n";
  }
  const std::string not_known = std::string("Installed now: not known: ") + kActiveSceneFile;
  switch (status.active) {
    case FolderStatus::Active::kPresent:
      break;
    case FolderStatus::Active::kMissing:
      return lines + not_known + " is missing\n" + strays;
    case FolderStatus::Active::kNotAFile:
      return lines + not_known + " is " + status.active_detail + ", not a scene file\n" + strays;
    case FolderStatus::Active::kUnreadable:
      return lines + not_known + ": " + status.active_detail + "\n" + strays;
    case FolderStatus::Active::kCannotBeRead:
      return lines + not_known + " cannot be read: " + status.active_detail + "\n" + unreadable +
             not_compared + strays;
  }
  std::string installed;
  switch (status.installed) {
    case FolderStatus::Installed::kEntries:
      // Several backups can hold the same bytes, and then nothing tells which entry was applied;
      // all are named, joined by "or", with the reason after them.
      for (size_t m = 0; m < status.matches.size(); ++m) {
        installed += (m == 0 ? "" : " or ") + EntryName(status.matches[m]);
      }
      if (status.matches.size() > 1) installed += " (their backups hold the same bytes)";
      break;
    case FolderStatus::Installed::kUnknown:
      installed = "not known";
      break;
    case FolderStatus::Installed::kGamesOwn:
      installed = "the game's own, no backup made yet";
      break;
    case FolderStatus::Installed::kNone:
      installed = "none of the backups";
      if (!status.same_as_kept.empty()) installed += " (the same bytes as " + status.same_as_kept + ")";
      break;
  }
  lines += "Installed now: " + installed + "\n" + unreadable + not_compared + strays;
  // Returns before the list below, as `kept` was not filled and its emptiness would read as "no
  // kept copies".
  if (!status.kept_known) {
    return lines + "Kept copies of " + kActiveSceneFile + ": not known (" + status.kept_error +
           ")\n";
  }
  if (!status.kept.empty()) {
    std::string text;
    for (const std::string& name : status.kept) text += (text.empty() ? "" : ", ") + name;
    lines += std::string("Kept copies of ") + kActiveSceneFile +
             " (as it was, matching no backup): " + text + "\n";
  }
  return lines;
}

// `*lines` is set whatever is returned, so false means gaps in the text and not its absence. It
// takes no lock, as ReadStatus takes none.
bool StatusLines(const std::string& platforms_dir, FileSystem& fs, std::string* lines) {
  const FolderStatus status = ReadStatus(platforms_dir, fs);
  *lines = StatusText(status);
  return status.complete();
}

}  // namespace veltrask::cli
