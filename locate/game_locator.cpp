#include "locate/game_locator.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "game/game.h"

namespace veltrask::locate {
namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kGameKeyPath;
using game::kInstallDirValue;
using game::PlatformsDirOf;
using swap::FileSystem;
using swap::FileTest;

// A folder the tool may work in: "X:\..." or a UNC path "\\server\share...".
// Anything else would be resolved against the current directory.
bool IsAbsoluteWindowsPath(const std::string& path) {
  const auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
      path[1] == ':' && is_sep(path[2])) {
    return true;
  }
  return path.size() >= 3 && is_sep(path[0]) && is_sep(path[1]) && !is_sep(path[2]);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The value as far as it is text: up to its first zero character (a list of
// strings shows its first), with control characters (the bytes of a number
// read as text) shown as '?'.
std::string Shown(const std::string& value) {
  std::string text = value.substr(0, value.find('\0'));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string WhereItIsRead() {
  return std::string("Veltrask reads it from the value \"") + kInstallDirValue + "\" of the key\n" +
         kGameKeyPath;
}

// What step 1 made of one view of the registry.
struct RegistryFolder {
  bool named = false;   // the value is a full folder path (usable or not)
  std::string folder;   // named: the folder text
  std::string problem;  // not usable: a sentence saying why
  bool no_key = false;  // not named: the key or its file is not there (kNotFound)
};

RegistryFolder ReadRegistryFolder(registry::RegistryAccess& access, Dialogs& dialogs) {
  RegistryFolder out;
  registry::Registry reader(access, [&](const std::string& m) { dialogs.ShowMessage(m); });
  const registry::ReadResult read = reader.ReadStringValue(kGameKeyPath, kInstallDirValue);
  if (!read.ok() || read.text.empty()) {
    const long status = read.kind == registry::ReadResult::Kind::kFailed ? read.status
                                                                          : registry::kNotFound;
    if (status == registry::kNotFound || status == registry::kInvalidData) {
      out.no_key = read.kind == registry::ReadResult::Kind::kFailed;
      out.problem = "The game's installation folder was not found in the registry.";
    } else if (status == registry::kMoreData) {
      out.problem = "The game's installation folder in the registry is too long: Veltrask reads "
                    "at most " + std::to_string(registry::Registry::kBufferUnits - 1) +
                    " characters.";
    } else {
      // The system's reason, then its number (which a text without one is already).
      const std::string reason = access.StatusText(status);
      out.problem = "The game's installation folder could not be read from the registry:\n" +
                    reason;
      if (reason.rfind("Error ", 0) != 0) out.problem += " (error " + std::to_string(status) + ")";
    }
    return out;
  }
  if (read.text.find('\0') != std::string::npos || !IsAbsoluteWindowsPath(read.text)) {
    out.problem = "The game's installation folder in the registry is not a full folder path:\n" +
                  Shown(read.text);
    return out;
  }
  out.named = true;
  out.folder = read.text;
  return out;
}

// The folder above `folder` (which may end in a separator), with its final
// separator; empty at a root.
std::string Parent(std::string folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  const size_t sep = folder.find_last_of("\\/");
  if (sep == std::string::npos || sep == 0) return {};
  if (sep == 2 && folder[1] == ':') return folder.substr(0, 3);
  return folder.substr(0, sep + 1);
}

// The last name of `folder`, folded.
std::string LastName(std::string folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  const size_t sep = folder.find_last_of("\\/");
  return FoldCase(sep == std::string::npos ? folder : folder.substr(sep + 1));
}

// `chosen` as a game folder: itself, or, when it is the FRONTEND\PLATFORMS
// folder of one, the folder two above it. Empty when neither is usable;
// *missing then says what `chosen` lacks as a game folder.
std::string GameFolderOf(FileSystem& fs, const std::string& chosen, std::string* missing) {
  *missing = WhatIsMissing(fs, chosen);
  if (missing->empty()) return chosen;
  const std::string frontend = Parent(chosen);
  if (LastName(chosen) == "platforms" && LastName(frontend) == "frontend") {
    const std::string game = Parent(frontend);
    if (!game.empty() && WhatIsMissing(fs, game).empty()) return game;
  }
  return {};
}

std::string PrefixLine(const PrefixCandidate& c) {
  return c.launcher + (c.note.empty() ? "" : " (" + c.note + ")") + ": " + c.prefix;
}

// `folder` with the home folder at its start shown as "~".
std::string Tilde(const std::string& folder, const std::string& home) {
  if (home.size() > 1 && folder.compare(0, home.size(), home) == 0 &&
      (folder.size() == home.size() || folder[home.size()] == '/')) {
    return "~" + folder.substr(home.size());
  }
  return folder;
}

// A number as the player reads it: 391380 as "391,380".
std::string Counted(std::size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The lines of a list that can grow with what a launcher's file holds: the
// first kLinesTold are kept, the others counted.
struct Lines {
  std::vector<std::string> kept;
  std::size_t more = 0;

  std::size_t count() const { return kept.size() + more; }
  bool full() const { return kept.size() >= kLinesTold; }
  void Add(std::string line) {
    if (full()) {
      ++more;
    } else {
      kept.push_back(std::move(line));
    }
  }
  // Each kept line on a line of its own (after a line break), then how many
  // more there are.
  std::string Told(const std::string& home = {}) const {
    std::string text;
    for (const std::string& line : kept) {
      text += "\n" + (home.empty() ? line : TildeInText(line, home));
    }
    if (more > 0) text += "\nand " + Counted(more) + " more.";
    return text;
  }
};

// A folder as two ways to it compare: without trailing separators, and
// without regard to case where it is a Windows path.
std::string FolderKey(std::string folder) {
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  return !folder.empty() && folder[0] == '/' ? folder : FoldCase(folder);
}

class Locator {
 public:
  Locator(LocatorSources& sources, Dialogs& dialogs) : s_(sources), dialogs_(dialogs) {}

  GameLocation Run() {
    GameLocation where;
    if (FromRegistry(where) || FromMemory(where) || FromProgramFolders(where) ||
        FromPrefixes(where)) {
      return where;
    }
    if (where.unasked != GameLocation::Question::kNone || where.declined) return where;
    ByHand(where);
    return where;
  }

 private:
  // Step 1.
  bool FromRegistry(GameLocation& where) {
    std::string paragraph;
    const RegistryViews::View views[] = {RegistryViews::View::k32, RegistryViews::View::kOther};
    for (RegistryViews::View view : views) {
      registry::RegistryAccess* access = s_.registry ? s_.registry->Open(s_.default_prefix, view)
                                                     : nullptr;
      if (access == nullptr) continue;
      const RegistryFolder read = ReadRegistryFolder(*access, dialogs_);
      const bool other = view == RegistryViews::View::kOther;
      if (read.named) {
        if (picker_start_.empty()) {
          picker_start_ = Files().PickerPath(s_.default_prefix, read.folder);
        }
        const std::string missing = Missing(s_.default_prefix, read.folder);
        if (missing.empty()) {
          return Found(where, other ? LocatorStep::kRegistryOtherView : LocatorStep::kRegistry,
                       read.folder, s_.default_prefix, "");
        }
        AddLine(paragraph, std::string("The game's installation folder in the registry") +
                               (other ? " (its 64-bit view)" : "") + " is\n" +
                               WithDiskPath(Printable(read.folder),
                                            Printable(OnDisk(s_.default_prefix, read.folder))) +
                               "\nbut " + Printable(missing) + ".");
      } else if (!other && read.no_key && NotAPrefix(s_.default_prefix)) {
        // A mistyped prefix, or a folder inside one, is told as what it is,
        // not as a registry without the key.
        std::string text = s_.prefix_from_environment ? "The folder that $WINEPREFIX names\n"
                                                      : "The folder\n";
        looked_.push_back(text + Printable(s_.default_prefix) +
                          "\nis not a Wine prefix (no system.reg): Veltrask reads the game's "
                          "installation folder from the registry of a Wine prefix.");
        return false;
      } else if (!other) {  // the other view adds nothing when it names no folder either
        AddLine(paragraph, read.problem);
      }
    }
    if (paragraph.empty()) return false;
    paragraph += "\n\n" + WhereItIsRead();
    if (!s_.default_prefix.empty()) {
      paragraph += s_.prefix_from_environment
                       ? "\nin the Wine prefix that $WINEPREFIX names, the only one read:\n"
                       : "\nin the Wine prefix\n";
      paragraph += Printable(s_.default_prefix);
    }
    looked_.push_back(paragraph);
    return false;
  }

  // Step 2.
  bool FromMemory(GameLocation& where) {
    if (s_.memory == nullptr) return false;
    const std::optional<FolderMemory::Entry> entry = s_.memory->Load();
    if (const std::string why = s_.memory->Unreadable(); !entry && !why.empty()) {
      looked_.push_back("The folder chosen in an earlier run could not be read:\n" +
                        Printable(why) + ".");
      return false;
    }
    if (!entry || entry->folder.empty()) return false;
    // $WINEPREFIX is the player's choice of prefix: a folder kept from another
    // prefix is not used behind it (a folder of the disk, outside any prefix, is).
    if (s_.prefix_from_environment && !entry->prefix.empty() &&
        entry->prefix != s_.default_prefix) {
      looked_.push_back("The folder chosen in an earlier run\n" + Printable(entry->folder) +
                        "\n(in the Wine prefix " + Printable(entry->prefix) +
                        ")\nis not used: $WINEPREFIX names another prefix.");
      return false;
    }
    const std::string missing = Missing(entry->prefix, entry->folder);
    if (missing.empty()) {
      return Found(where, LocatorStep::kRemembered, entry->folder, entry->prefix, "");
    }
    if (picker_start_.empty()) picker_start_ = Files().PickerPath(entry->prefix, entry->folder);
    remembered_prefix_ = entry->prefix;
    std::string text = "The folder chosen in an earlier run\n" +
                       WithDiskPath(Printable(entry->folder),
                                    Printable(OnDisk(entry->prefix, entry->folder)));
    if (!entry->prefix.empty()) text += "\n(in the Wine prefix " + Printable(entry->prefix) + ")";
    remembered_problem_ = text + "\nis no longer usable: " + Printable(missing) + ".";
    looked_.push_back(remembered_problem_);
    return false;
  }

  // Step 3.
  bool FromProgramFolders(GameLocation& where) {
    if (!s_.program_folders.empty()) {
      std::string text = "Veltrask's own folder and the one above it:";
      for (const std::string& folder : s_.program_folders) {
        if (WhatIsMissing(Files(""), folder).empty()) {
          return Found(where, LocatorStep::kProgramFolder, folder, "", "");
        }
        text += "\n" + Printable(folder);
      }
      looked_.push_back(text + "\nhold no game.");
    }
    if (s_.records == nullptr) return false;
    std::vector<PrefixGame> games;
    Lines read;
    for (const FolderCandidate& f : s_.records->Records()) OfferFolder(f, games, read);
    if (!games.empty()) return Take(where, games, LocatorStep::kInstallRecord);
    if (read.count() == 0) return false;  // no record names the game: nothing to tell
    std::string text = "The installed programs (their Uninstall entries) and the Start menu's "
                       "shortcuts to " + std::string(game::kGameExe) + ":";
    text += "\n" + Counted(read.count()) + " found, none holds the game:" + read.Told();
    looked_.push_back(text);
    return false;
  }

  // A folder a record points to: among `games` when it is usable (once by its
  // folder on the disk), else a line for the message in `read`.
  void OfferFolder(const FolderCandidate& f, std::vector<PrefixGame>& games, Lines& read) {
    const PrefixCandidate c{f.launcher, f.prefix, f.note, f.used};
    const std::string missing = Missing(f.prefix, f.folder);
    if (missing.empty()) {
      AddGame(games, c, f.folder, true);
      return;
    }
    if (read.full()) {  // counted, not told: its line is not made
      read.Add({});
      return;
    }
    read.Add(Printable(f.launcher + (f.note.empty() ? "" : " (" + f.note + ")") + ": " +
                       Tilde(Files().DiskFolder(f.prefix, f.folder), s_.home) + ": " + missing));
  }

  // Adds a usable folder, unless the same folder on the disk is there
  // already (then the later time of the two is kept).
  void AddGame(std::vector<PrefixGame>& games, const PrefixCandidate& c, const std::string& folder,
               bool from_record) {
    const std::string disk = Files().DiskFolder(c.prefix, folder);
    const std::string key = FolderKey(disk.empty() ? c.prefix + "|" + folder : disk);
    for (PrefixGame& g : games) {
      if (g.line == key) {
        g.candidate.used = std::max(g.candidate.used, c.used);
        return;
      }
    }
    games.push_back({c, folder, key, from_record});
  }

  // One usable folder is taken (step `record_step` for one a record points
  // to, else kLauncherPrefix), unless the folder remembered
  // from an earlier run is no longer usable: then, as among several, the
  // player chooses.
  bool Take(GameLocation& where, std::vector<PrefixGame>& games, LocatorStep record_step) {
    for (PrefixGame& g : games) {
      const std::string disk = Files().DiskFolder(g.candidate.prefix, g.game_folder);
      std::string from = g.candidate.launcher;
      if (!g.candidate.note.empty()) from += ", " + g.candidate.note;
      g.line = Printable(from + ": " + Tilde(disk.empty() ? g.game_folder : disk, s_.home));
    }
    if (games.size() == 1 && remembered_problem_.empty()) {
      const PrefixGame& g = games[0];
      return Found(where, g.from_record ? record_step : LocatorStep::kLauncherPrefix, g.game_folder,
                   g.candidate.prefix, g.candidate.launcher);
    }
    std::stable_sort(games.begin(), games.end(), [](const PrefixGame& a, const PrefixGame& b) {
      return a.candidate.used > b.candidate.used;
    });
    return ChoosePrefix(where, games);
  }

  // Step 4.
  bool FromPrefixes(GameLocation& where) {
    if (s_.prefixes == nullptr || s_.prefix_from_environment) return false;
    const LauncherFinds finds = s_.prefixes->Find();
    std::vector<PrefixGame> games;
    Lines read;
    for (const FolderCandidate& f : finds.folders) OfferFolder(f, games, read);
    Lines unreadable;
    for (const std::string& line : finds.unreadable) unreadable.Add(Printable(line));
    unreadable.more += finds.unreadable_more;
    for (const FolderCandidate& f : finds.folders) {
      if (!f.prefix.empty()) launcher_prefixes_.push_back({f.launcher, f.prefix, f.note, f.used});
    }
    launcher_prefixes_.insert(launcher_prefixes_.end(), finds.prefixes.begin(),
                              finds.prefixes.end());
    for (const PrefixCandidate& c : finds.prefixes) {
      if (c.prefix == s_.default_prefix) continue;  // read in step 1
      std::string line = PrefixLine(c);
      std::string why;
      if (s_.prefixes->MayHoldGameKey(c.prefix, &why)) {
        std::string missing;
        const std::string folder = UsableInPrefix(c.prefix, &missing);
        if (!folder.empty()) {
          AddGame(games, c, folder, false);
          continue;
        }
        if (!missing.empty()) line += ": " + missing;
      } else if (!why.empty()) {
        unreadable.Add(Printable(why));
      }
      read.Add(Printable(line));
    }
    if (!games.empty()) return Take(where, games, LocatorStep::kLauncherFolder);

    std::string text = "The games that the launchers start, and the Wine prefixes of Wine "
                       "(~/.wine), winetricks, CrossOver, PortProton, Faugus, umu, Lutris, "
                       "Bottles, Steam, Heroic and PlayOnLinux:";
    if (read.count() == 0) {
      text += "\nnone found.";
    } else {
      text += "\n" + Counted(read.count()) + " found, none holds the game:" + read.Told();
    }
    if (unreadable.count() > 0) text += "\nWhat could not be read:" + unreadable.Told(s_.home);
    looked_.push_back(text);
    return false;
  }

  // The usable game folder that `prefix`'s registry names in either view;
  // empty when none, with *missing saying what the first folder named lacks.
  std::string UsableInPrefix(const PrefixFolder& prefix, std::string* missing) {
    const RegistryViews::View views[] = {RegistryViews::View::k32, RegistryViews::View::kOther};
    for (RegistryViews::View view : views) {
      registry::RegistryAccess* access = s_.registry->Open(prefix, view);
      if (access == nullptr) continue;
      const RegistryFolder read = ReadRegistryFolder(*access, dialogs_);
      if (!read.named) continue;
      const std::string lacks = Missing(prefix, read.folder);
      if (lacks.empty()) return read.folder;
      if (missing->empty()) *missing = "it names " + read.folder + ", but " + lacks;
    }
    return {};
  }

  bool ChoosePrefix(GameLocation& where, const std::vector<PrefixGame>& games) {
    const bool all_prefixes = std::all_of(games.begin(), games.end(), [](const PrefixGame& g) {
      return !g.candidate.prefix.empty();
    });
    std::string question;
    if (games.size() == 1) {
      question = remembered_problem_ +
                 "\n\nVeltrask found the game in another place. Should it use that one?";
    } else {
      if (!remembered_problem_.empty()) question = remembered_problem_ + "\n\n";
      question += all_prefixes ? "The game is in more than one Wine prefix. "
                               : "The game is in more than one place. ";
      question += "Which one should Veltrask use?";
    }
    std::vector<std::string> lines;
    for (const PrefixGame& g : games) lines.push_back(g.line);
    int index = 0;
    std::string told = question;
    for (const std::string& line : lines) told += "\n" + line;
    if (!Answered(dialogs_.ChooseLine(question, lines, &index), where,
                  GameLocation::Question::kWhichPrefix, told)) {
      if (where.unasked != GameLocation::Question::kNone) where.choices = games;
      return false;
    }
    if (index < 0 || index >= static_cast<int>(games.size())) {
      where.declined = true;
      return false;
    }
    const PrefixGame& g = games[static_cast<size_t>(index)];
    Remember(where, g.game_folder, g.candidate.prefix);
    return Found(where, LocatorStep::kChosenPrefix, g.game_folder, g.candidate.prefix,
                 g.candidate.launcher);
  }

  // Step 5.
  void ByHand(GameLocation& where) {
    std::string text = "Veltrask did not find the game's folder.";
    for (const std::string& place : looked_) text += "\n\n" + place;
    text += "\n\nNo file was changed.";
    const std::string question = text + "\n\nDo you want to choose the game's folder now?";
    if (!Answered(dialogs_.AskYesNo(question), where, GameLocation::Question::kWhetherToPick, text)) {
      return;
    }
    std::string start = picker_start_;
    const std::vector<std::string> places = PickerPlaces();
    for (;;) {
      std::string chosen;
      if (!Answered(dialogs_.PickFolder(start, places, &chosen), where,
                    GameLocation::Question::kPickFolder, text)) {
        return;
      }
      std::string missing;
      const std::string game = GameFolderOf(Files(""), chosen, &missing);
      if (!game.empty()) {
        Remember(where, game, "");
        Found(where, LocatorStep::kPicked, game, "", "");
        return;
      }
      dialogs_.ShowMessage(TildeInText(
          "This is not the game's folder:\n" + Printable(chosen) + "\n\n" +
              Capitalised(Printable(missing)) +
              ".\n\nChoose the folder that holds FRONTEND\\PLATFORMS\\" + kActiveSceneFile +
              ", or that FRONTEND\\PLATFORMS folder itself.",
          s_.home));
      start = chosen;
    }
  }

  // The folder picker's places (Dialogs::PickFolder): the default prefix
  // where it is one, the remembered folder's prefix, the launchers' prefixes
  // (the most recently used first), then ~/Games (Lutris' and Heroic's
  // folder for games); each once, the first kLinesTold of them.
  std::vector<std::string> PickerPlaces() {
    std::vector<PrefixCandidate> launchers = launcher_prefixes_;
    std::stable_sort(launchers.begin(), launchers.end(),
                     [](const PrefixCandidate& a, const PrefixCandidate& b) {
                       return a.used > b.used;
                     });
    std::vector<PrefixFolder> prefixes;
    if (!NotAPrefix(s_.default_prefix)) prefixes.push_back(s_.default_prefix);
    prefixes.push_back(remembered_prefix_);
    for (const PrefixCandidate& c : launchers) prefixes.push_back(c.prefix);
    std::vector<std::string> places;
    std::set<std::string> seen;
    const auto offer = [&](const std::string& folder) {
      if (!folder.empty() && seen.insert(FolderKey(folder)).second) places.push_back(folder);
    };
    for (const PrefixFolder& prefix : prefixes) {
      if (places.size() < kLinesTold) offer(prefix);
    }
    if (FolderKey(s_.home).size() > 1) offer(FolderKey(s_.home) + "/Games");
    return places;
  }

  // True for kAccepted. Otherwise the search ends: declined, or not asked,
  // with `told` (what would have been asked, and why) as the message.
  static bool Answered(Reply reply, GameLocation& where, GameLocation::Question question,
                       const std::string& told) {
    if (reply == Reply::kAccepted) return true;
    if (reply == Reply::kDeclined) {
      where.declined = true;
    } else {
      where.unasked = question;
      where.message = told;
    }
    return false;
  }

  bool Found(GameLocation& where, LocatorStep step, const std::string& folder,
             const PrefixFolder& prefix, const std::string& launcher) {
    where.found = true;
    where.step = step;
    where.game_folder = folder;
    where.prefix = prefix;
    where.launcher = launcher;
    where.fs = &Files(prefix);
    return true;
  }

  void Remember(GameLocation& where, const std::string& folder, const PrefixFolder& prefix) {
    if (s_.memory == nullptr) return;
    where.remember_error = s_.memory->Save({folder, prefix});
  }

  // True when `prefix` (a Wine prefix's folder on the disk; "" on Windows)
  // has no system.reg, the registry file every Wine prefix holds.
  bool NotAPrefix(const PrefixFolder& prefix) {
    return !prefix.empty() && Files("").FileExistsUnopened(prefix + "/system.reg").absent();
  }

  // Where `folder` of `prefix` is on the disk, for a folder on a Wine
  // prefix's drives that the player may have to fix; empty otherwise.
  std::string OnDisk(const PrefixFolder& prefix, const std::string& folder) {
    return prefix.empty() ? "" : Files().DiskFolder(prefix, folder);
  }

  // WhatIsMissing, with what is known of a folder that cannot be reached.
  std::string Missing(const PrefixFolder& prefix, const std::string& folder) {
    std::string missing = AboveIsAbsent(prefix, folder) ? "the folder does not exist"
                                                        : WhatIsMissing(Files(prefix), folder);
    if (missing == "the folder does not exist") {
      const std::string why = Files().Unreachable(prefix, folder);
      if (!why.empty()) missing = why;
    }
    return missing;
  }

  // Whether a folder above `folder` (of `prefix`; "/a/b" and "/a" above
  // "/a/b/c", "C:\a" above "C:\a\b") is certainly not there, so that neither
  // is `folder` nor anything in it. Each folder above is looked at once per
  // run: the launchers' records may name 100,000 folders in one that is not
  // there, and a look-up of a name that is not there reads the folder above
  // it (a name may be there in another letter case).
  bool AboveIsAbsent(const PrefixFolder& prefix, const std::string& folder) {
    const bool drive = folder.size() >= 3 && folder[1] == ':' && IsSeparator(folder[2]);
    if (folder.empty() || (folder[0] != '/' && !drive)) return false;
    for (size_t at = drive ? 3 : 1; at < folder.size(); ++at) {
      if (!IsSeparator(folder[at]) || IsSeparator(folder[at - 1])) continue;
      const auto [it, added] = absent_above_.try_emplace(prefix + '\0' + folder.substr(0, at));
      if (added) it->second = Files(prefix).FileExistsUnopened(folder.substr(0, at)).absent();
      if (it->second) return true;
    }
    return false;
  }

  FileSystems& Files() { return *s_.files; }
  FileSystem& Files(const PrefixFolder& prefix) { return s_.files->For(prefix); }

  static void AddLine(std::string& paragraph, const std::string& line) {
    if (!paragraph.empty()) paragraph += "\n";
    paragraph += line;
  }

  LocatorSources& s_;
  Dialogs& dialogs_;
  std::vector<std::string> looked_;  // step 5's message: a paragraph per place looked in
  // Where the folder picker opens, as the picker takes it: the folder the
  // registry named, else the one chosen in an earlier run; empty for none.
  std::string picker_start_;
  // Step 2's paragraph when the remembered folder is no longer usable.
  std::string remembered_problem_;
  // For the picker's places: the prefix of the remembered folder that is no
  // longer usable, and the launchers' prefixes (step 4).
  PrefixFolder remembered_prefix_;
  std::vector<PrefixCandidate> launcher_prefixes_;
  // AboveIsAbsent's answers, by prefix and folder ("<prefix>\0<folder>").
  std::map<std::string, bool> absent_above_;
};

}  // namespace

const char* DescribeStep(LocatorStep step) {
  switch (step) {
    case LocatorStep::kRegistry:
      return "the registry";
    case LocatorStep::kRegistryOtherView:
      return "the registry's 64-bit view";
    case LocatorStep::kRemembered:
      return "the folder chosen in an earlier run";
    case LocatorStep::kProgramFolder:
      return "Veltrask's own folder or the one above it";
    case LocatorStep::kInstallRecord:
      return "the one installed program or Start-menu shortcut that holds the game";
    case LocatorStep::kLauncherFolder:
      return "the one game folder a launcher starts the game from";
    case LocatorStep::kLauncherPrefix:
      return "the one launcher prefix that holds the game";
    case LocatorStep::kChosenPrefix:
      return "the prefix chosen among several";
    case LocatorStep::kPicked:
      return "the folder chosen in the folder picker";
  }
  return "";
}

std::string WhatIsMissing(FileSystem& fs, const std::string& game_folder) {
  const std::string platforms = PlatformsDirOf(game_folder);
  if (platforms.empty()) return "the folder does not exist";
  // Nothing at the folder's own name: nothing below it either (each costs a
  // look-up on the way, and launchers' records can name 100,000 folders). A
  // name given with a final separator may be a file's, told below.
  if (!IsSeparator(game_folder.back()) && fs.FileExistsUnopened(game_folder).absent()) {
    return "the folder does not exist";
  }
  // A folder Veltrask worked in may have lost the active scene file and still
  // holds its backup, which the install puts back.
  const FileTest crib = fs.FileExistsUnopened(platforms + kActiveSceneFile);
  if (crib.present()) return {};
  const FileTest backup = fs.FileExistsUnopened(platforms + kActiveSceneBackup);
  if (backup.present()) return {};
  if (crib.presence == swap::Presence::kUnknown) {
    return platforms + kActiveSceneFile + " could not be looked at: " + crib.failure.reason;
  }
  // A folder, a FIFO, a device, or a link to one or to nothing: it is there,
  // but it is no scene file.
  if (crib.presence == swap::Presence::kNotAFile) {
    return platforms + kActiveSceneFile + " is not a regular file";
  }
  if (fs.FolderExists(platforms)) return platforms + " has no " + kActiveSceneFile;
  if (fs.FolderExists(game_folder)) return "the folder " + platforms + " does not exist";
  // A file given where a folder is asked for (PlatformCrib.BIN itself).
  std::string file = game_folder;
  while (file.size() > 1 && IsSeparator(file.back())) file.pop_back();
  if (fs.FileExistsUnopened(file).present()) return "it is a file, not a folder";
  return "the folder does not exist";
}

GameLocation LocateGame(LocatorSources& sources, Dialogs& dialogs) {
  return Locator(sources, dialogs).Run();
}

std::string WithDiskPath(const std::string& folder, const std::string& on_disk) {
  // The same folder with or without its final separator is one text.
  const auto trimmed = [](std::string path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    return path;
  };
  if (on_disk.empty() || trimmed(on_disk) == trimmed(folder)) return folder;
  return folder + "\nOn the disk: " + on_disk;
}

std::string TildeInText(const std::string& text, const std::string& home_folder) {
  std::string home = home_folder;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.size() <= 1) return text;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const char before = at == 0 ? '\n' : text[at - 1];
    const bool starts = before == ' ' || before == '\t' || before == '(' || before == '"' ||
                        before == '\n';
    const size_t end = at + home.size();
    const char after = end < text.size() ? text[end] : '\n';
    const bool ends = after == '/' || after == ' ' || after == '\t' || after == '\n' ||
                      after == ')' || after == '"';
    if (starts && ends && text.compare(at, home.size(), home) == 0) {
      out += '~';
      at = end;
    } else {
      out += text[at++];
    }
  }
  return out;
}

std::string UsableGameFolder(FileSystem& fs, const std::string& chosen, std::string* missing) {
  return GameFolderOf(fs, chosen, missing);
}

}  // namespace veltrask::locate
