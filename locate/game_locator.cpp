#include "locate/game_locator.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/text.h"
#include "game/game.h"
#include "registry/wine_registry_file.h"

namespace veltrask::locate {

// In the order SearchLaunchers walks them (locate/launchers_wine.cpp).
const std::vector<Launcher> kLaunchers = {
    {"Wine", "~/.wine"}, {"Lutris", ""},     {"Bottles", ""},   {"Steam", ""},
    {"Heroic", ""},      {"PlayOnLinux", ""}, {"winetricks", ""}, {"CrossOver", ""},
    {"PortProton", ""},  {"Faugus", ""},      {"umu", ""},
};

namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kInstallDirValue;
using game::PlatformsDirOf;
using files::FileSystem;
using files::FileTest;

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

// A folder as two ways to it compare: without trailing separators, and
// without regard to case where it is a Windows path.
std::string FolderKey(const std::string& path) {
  const std::string folder = WithoutTrailingSeparators(path);
  return !folder.empty() && folder[0] == '/' ? folder : FoldCase(folder);
}

class Locator {
 public:
  explicit Locator(LocatorSources& sources) : s_(sources) { found_.home = sources.home; }

  Findings Run() {
    if (!FromRegistry() && !FromMemory() && !FromProgramFolders() && !FromPrefixes()) {
      PickerPlaces();
    }
    return std::move(found_);
  }

 private:
  // A usable folder that step 3 or 4 found, with the key it counts once by.
  struct Game {
    Candidate candidate;
    std::string key;
  };

  // What one view of the registry gives for the game's folder in `key_path`.
  RegistryRead ReadRegistryFolder(registry::RegistryAccess& access, const std::string& key_path) {
    RegistryRead out;
    registry::Registry reader(access);
    const registry::ReadResult read = reader.ReadStringValue(key_path, kInstallDirValue);
    found_.malformed_key_paths.insert(found_.malformed_key_paths.end(),
                                      reader.MalformedPaths().begin(),
                                      reader.MalformedPaths().end());
    if (!read.ok() || read.text.empty()) {
      const long status = read.kind == registry::ReadResult::Kind::kFailed ? read.status
                                                                            : registry::kNotFound;
      if (status == registry::kNotFound || status == registry::kInvalidData) {
        out.result = RegistryRead::Result::kNoValue;
        out.no_key = read.kind == registry::ReadResult::Kind::kFailed;
      } else if (status == registry::kMoreData) {
        out.result = RegistryRead::Result::kTooLong;
      } else {
        out.result = RegistryRead::Result::kUnreadable;
        out.status = status;
        out.problem = access.FileProblem(status);
        if (!out.problem) out.reason = access.StatusText(status);
      }
      return out;
    }
    if (read.text.find('\0') != std::string::npos || !IsAbsoluteWindowsPath(read.text)) {
      out.result = RegistryRead::Result::kNotAFolder;
      out.folder = Shown(read.text);
      return out;
    }
    out.result = RegistryRead::Result::kNamed;
    out.folder = read.text;
    return out;
  }

  // Step 1.
  bool FromRegistry() {
    RegistryFinding& told = found_.registry;
    told.prefix = s_.default_prefix;
    told.from_environment = s_.prefix_from_environment;
    told.given = s_.prefix_given;
    const RegistryViews::View views[] = {RegistryViews::View::k32, RegistryViews::View::kOther};
    for (RegistryViews::View view : views) {
      const bool other = view == RegistryViews::View::kOther;
      for (const game::GameKey& key : game::kGameKeys) {
        if (other && !key.machine) continue;  // HKEY_CURRENT_USER has one view
        registry::RegistryAccess* access = s_.registry ? s_.registry->Open(s_.default_prefix, view)
                                                       : nullptr;
        if (access == nullptr) break;
        const RegistryRead read = ReadRegistryFolder(*access, key.path);
        const bool installers_key = key.path == game::kGameKeys[0].path;
        const Place place{s_.default_prefix, read.folder};
        if (read.result == RegistryRead::Result::kNamed) {
          if (found_.picker_start.empty()) found_.picker_start = Files().PickerPath(place);
          const Lack lack = Missing(place);
          if (lack.usable()) {
            found_.registry_key = key.path;
            return Found(other ? LocatorStep::kRegistryOtherView : LocatorStep::kRegistry, place,
                         {});
          }
          told.views.push_back({other, key.path, read, lack, OnDisk(place)});
        } else if (!other && installers_key && read.no_key && NotAPrefix(s_.default_prefix)) {
          // A mistyped prefix, or a folder inside one, is told as what it is,
          // not as a registry without the key; a folder that is not there at
          // all as that.
          told.not_a_prefix = true;
          told.no_folder = !Files("").FolderExists(s_.default_prefix);
          return false;
        } else if (!other && installers_key) {
          // The other keys and view add nothing when they name no folder either.
          told.views.push_back({other, key.path, read, {}, {}});
        }
      }
    }
    return false;
  }

  // Step 2.
  bool FromMemory() {
    if (s_.memory == nullptr) return false;
    MemoryFinding& told = found_.memory;
    const std::optional<Place> entry = s_.memory->Load();
    if (const std::optional<ReadProblem> why = s_.memory->Unreadable(); !entry && why) {
      told.result = MemoryFinding::Result::kUnreadable;
      told.problem = why;
      return false;
    }
    if (!entry || entry->folder.empty()) return false;
    told.place = *entry;
    // $WINEPREFIX is the player's choice of prefix: a folder kept from another
    // prefix is not used behind it (a folder of the disk, outside any prefix, is).
    if (s_.prefix_from_environment && !entry->prefix.empty() &&
        entry->prefix != s_.default_prefix) {
      told.result = MemoryFinding::Result::kOtherPrefix;
      return false;
    }
    const Lack lack = Missing(*entry);
    if (lack.usable()) return Found(LocatorStep::kRemembered, *entry, {});
    if (found_.picker_start.empty()) found_.picker_start = Files().PickerPath(*entry);
    told.result = MemoryFinding::Result::kUnusable;
    told.lack = lack;
    told.on_disk = OnDisk(*entry);
    return false;
  }

  // Step 3.
  bool FromProgramFolders() {
    for (const std::string& folder : s_.program_folders) {
      if (WhatIsMissing(Files(""), folder).usable()) {
        return Found(LocatorStep::kProgramFolder, {"", folder}, {});
      }
    }
    found_.program_folders = s_.program_folders;
    std::vector<FolderCandidate> records;
    if (s_.records != nullptr) {
      records = s_.records->Records();
      found_.records_searched = true;
    } else if (!s_.default_prefix.empty() && s_.registry != nullptr &&
               !found_.registry.not_a_prefix) {
      // Linux: the default prefix's installed programs, as Windows' own
      // records list them in a prefix.
      records = RegistryInstallRecords(*s_.registry, s_.default_prefix);
      found_.records_searched = true;
      found_.records_prefix = s_.default_prefix;
    }
    if (!found_.records_searched) return false;
    std::vector<Game> games;
    Bounded<FoundLine> read;
    for (const FolderCandidate& f : records) OfferFolder(f, games, read, LocatorStep::kInstallRecord);
    if (!games.empty()) return Take(games);
    // No record names the game: nothing to tell.
    for (FoundLine& line : read.kept) found_.records.kept.push_back(std::move(*line.record));
    found_.records.more = read.more;
    return false;
  }

  // A folder a record (or the bounded look, `how`) points to: among `games`
  // when it is usable (once by its folder on the disk), else a line for the
  // message in `read`.
  void OfferFolder(const FolderCandidate& f, std::vector<Game>& games, Bounded<FoundLine>& read,
                   LocatorStep how) {
    const Lack lack = Missing(f.place);
    if (lack.usable()) {
      AddGame(games, {f.launcher, f.note, f.place, f.used, {}, how});
      return;
    }
    if (read.full()) {  // counted, not told: its line is not made
      read.Add({});
      return;
    }
    std::string disk = Files().DiskFolder(f.place);
    if (disk.empty()) disk = f.place.folder;  // a drive of the prefix that leads nowhere
    read.Add({RecordLine{f.launcher, f.note, std::move(disk), lack, f.recorded}, std::nullopt});
  }

  // Adds a usable folder, unless the same folder on the disk is there
  // already (then the later time of the two is kept).
  void AddGame(std::vector<Game>& games, Candidate c) {
    const std::string disk = Files().DiskFolder(c.place);
    const std::string key =
        FolderKey(disk.empty() ? c.place.prefix + "|" + c.place.folder : disk);
    for (Game& g : games) {
      if (g.key == key) {
        g.candidate.used = std::max(g.candidate.used, c.used);
        return;
      }
    }
    games.push_back({std::move(c), key});
  }

  // One usable folder is taken (the step that found it), unless the folder
  // remembered from an earlier run is no longer usable: then, as among
  // several, the player chooses.
  bool Take(std::vector<Game>& games) {
    for (Game& g : games) g.candidate.disk_folder = Files().DiskFolder(g.candidate.place);
    if (games.size() == 1 && found_.memory.result != MemoryFinding::Result::kUnusable) {
      const Candidate& c = games[0].candidate;
      return Found(c.found_by, c.place, {c.launcher, c.note});
    }
    std::stable_sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
      return a.candidate.used > b.candidate.used;
    });
    for (Game& g : games) found_.choices.push_back(std::move(g.candidate));
    return true;
  }

  // Step 4.
  bool FromPrefixes() {
    if (s_.prefixes == nullptr || s_.prefix_from_environment) return false;
    LauncherFinds finds = s_.prefixes->Find();
    for (const FolderCandidate& f : finds.folders) {
      if (!f.place.prefix.empty()) {
        launcher_prefixes_.push_back({f.launcher, f.place.prefix, f.note, f.used});
      }
    }
    launcher_prefixes_.insert(launcher_prefixes_.end(), finds.prefixes.begin(),
                              finds.prefixes.end());
    std::vector<Game> games;
    Bounded<FoundLine> read;
    for (const FolderCandidate& f : finds.folders) {
      OfferFolder(f, games, read, LocatorStep::kLauncherFolder);
    }
    Bounded<ReadProblem> unreadable = std::move(finds.unreadable);
    for (const PrefixCandidate& c : finds.prefixes) {
      if (c.prefix == s_.default_prefix) continue;  // read in steps 1 and 3
      PrefixLine line{c, std::nullopt, {}};
      std::optional<ReadProblem> why;
      if (s_.prefixes->MayHoldGameKey(c.prefix, &why)) {
        const std::string folder = UsableInPrefix(c.prefix, &line);
        if (!folder.empty()) {
          AddGame(games, {c.launcher, c.note, {c.prefix, folder}, c.used, {},
                          LocatorStep::kLauncherPrefix});
          continue;
        }
      } else if (why) {
        unreadable.Add(std::move(*why));
      }
      read.Add({std::nullopt, std::move(line)});
    }
    // The copies that no record names, after every record: a copy that a
    // record or a registry named is that one (AddGame counts it once, and a
    // line told of it is not told again).
    std::set<std::string> told;
    for (const FoundLine& line : read.kept) {
      if (line.record) {
        told.insert(FolderKey(line.record->disk_folder));
      } else if (line.prefix->named) {
        told.insert(FolderKey(Files().DiskFolder({line.prefix->candidate.prefix, *line.prefix->named})));
      }
    }
    for (const FolderCandidate& f : finds.copies) {
      if (told.count(FolderKey(Files().DiskFolder(f.place))) != 0 && !Missing(f.place).usable()) {
        continue;
      }
      OfferFolder(f, games, read, LocatorStep::kCopiedFolder);
    }
    found_.copies_searched = true;
    if (!games.empty()) return Take(games);
    found_.launchers_searched = true;
    found_.launcher_lines = std::move(read);
    found_.unreadable = std::move(unreadable);
    return false;
  }

  // The usable game folder that `prefix`'s registry names in either view (a
  // game key, as in step 1, then an installed program's entry, as in step
  // 3); empty when none, with *line saying what the first folder named lacks.
  std::string UsableInPrefix(const PrefixFolder& prefix, PrefixLine* line) {
    const auto usable = [&](const std::string& folder) {
      const Lack lack = Missing({prefix, folder});
      if (lack.usable()) return true;
      if (!line->named) {
        line->named = folder;
        line->lack = lack;
      }
      return false;
    };
    const RegistryViews::View views[] = {RegistryViews::View::k32, RegistryViews::View::kOther};
    for (RegistryViews::View view : views) {
      for (const game::GameKey& key : game::kGameKeys) {
        if (view == RegistryViews::View::kOther && !key.machine) continue;
        registry::RegistryAccess* access = s_.registry->Open(prefix, view);
        if (access == nullptr) break;
        const RegistryRead read = ReadRegistryFolder(*access, key.path);
        if (read.result == RegistryRead::Result::kNamed && usable(read.folder)) return read.folder;
      }
    }
    for (const FolderCandidate& f : RegistryInstallRecords(*s_.registry, prefix)) {
      if (usable(f.place.folder)) return f.place.folder;
    }
    return {};
  }

  // Findings::picker_places.
  void PickerPlaces() {
    std::vector<PrefixCandidate> launchers = launcher_prefixes_;
    std::stable_sort(launchers.begin(), launchers.end(),
                     [](const PrefixCandidate& a, const PrefixCandidate& b) {
                       return a.used > b.used;
                     });
    std::vector<PrefixFolder> prefixes;
    if (!NotAPrefix(s_.default_prefix)) prefixes.push_back(s_.default_prefix);
    if (found_.memory.result == MemoryFinding::Result::kUnusable) {
      prefixes.push_back(found_.memory.place.prefix);
    }
    for (const PrefixCandidate& c : launchers) prefixes.push_back(c.prefix);
    std::vector<std::string>& places = found_.picker_places;
    std::set<std::string> seen;
    const auto offer = [&](const std::string& folder) {
      if (!folder.empty() && seen.insert(FolderKey(folder)).second) places.push_back(folder);
    };
    for (const PrefixFolder& prefix : prefixes) {
      if (places.size() < kLinesTold) offer(prefix);
    }
    if (FolderKey(s_.home).size() > 1) offer(FolderKey(s_.home) + "/Games");
  }

  // Where a find came from: the launcher or record, and what it calls the game.
  struct Source {
    std::string launcher, note;
  };

  bool Found(LocatorStep step, const Place& place, const Source& source) {
    found_.found = true;
    found_.step = step;
    found_.place = place;
    found_.launcher = source.launcher;
    found_.note = source.note;
    found_.disk_folder = Files().DiskFolder(place);
    return true;
  }

  // True when `prefix` (a Wine prefix's folder on the disk; "" on Windows)
  // has no system.reg, the registry file every Wine prefix holds.
  bool NotAPrefix(const PrefixFolder& prefix) {
    return !prefix.empty() &&
           Files("").FileExistsUnopened(prefix + "/" + registry::kMachineRegistryFile).absent();
  }

  // Where the folder of `place` is on the disk, for a folder on a Wine
  // prefix's drives that the player may have to fix; empty otherwise.
  std::string OnDisk(const Place& place) {
    return place.prefix.empty() ? "" : Files().DiskFolder(place);
  }

  // WhatIsMissing, with what is known of a folder that cannot be reached.
  Lack Missing(const Place& place) {
    Lack lack;
    if (AboveIsAbsent(place)) {
      lack.why = Lack::Why::kNoFolder;
    } else {
      lack = WhatIsMissing(Files(place.prefix), place.folder);
    }
    if (lack.why == Lack::Why::kNoFolder) {
      Unreachable why = Files().WhyUnreachable(place);
      if (why.why != Unreachable::Why::kNone) {
        lack.why = Lack::Why::kUnreachable;
        lack.unreachable = std::move(why);
      }
    }
    return lack;
  }

  // Whether a folder above the folder of `place` ("/a/b" and "/a" above
  // "/a/b/c", "C:\a" above "C:\a\b") is certainly not there, so that neither
  // is that folder nor anything in it. Each folder above is looked at once per
  // run: the launchers' records may name 100,000 folders in one that is not
  // there, and a look-up of a name that is not there reads the folder above
  // it (a name may be there in another letter case).
  bool AboveIsAbsent(const Place& place) {
    const std::string& folder = place.folder;
    const bool drive = IsDrivePath(folder);
    if (folder.empty() || (folder[0] != '/' && !drive)) return false;
    for (size_t at = drive ? 3 : 1; at < folder.size(); ++at) {
      if (!IsSeparator(folder[at]) || IsSeparator(folder[at - 1])) continue;
      const auto [it, added] =
          absent_above_.try_emplace(place.prefix + '\0' + folder.substr(0, at));
      if (added) {
        it->second = Files(place.prefix).FileExistsUnopened(folder.substr(0, at)).absent();
      }
      if (it->second) return true;
    }
    return false;
  }

  FileSystems& Files() { return *s_.files; }
  FileSystem& Files(const PrefixFolder& prefix) { return s_.files->For(prefix); }

  LocatorSources& s_;
  Findings found_;
  // AboveIsAbsent's answers, by prefix and folder ("<prefix>\0<folder>").
  std::map<std::string, bool> absent_above_;
  // The launchers' prefixes (step 4), for the picker's places.
  std::vector<PrefixCandidate> launcher_prefixes_;
};

}  // namespace

namespace {

// A REG_SZ or REG_EXPAND_SZ value of an open key as UTF-8, up to its first
// zero unit; empty when there is none, it is another type or it cannot be
// read (more than 64 KiB of it included).
std::string StringValue(registry::RegistryAccess& access, registry::KeyHandle key,
                        const char* name) {
  std::vector<std::uint8_t> data(2048);
  for (;;) {
    std::uint32_t type = registry::kRegNone;
    auto size = static_cast<std::uint32_t>(data.size());
    const long status = access.QueryValue(key, name, &type, data.data(), &size);
    if (status == registry::kMoreData && data.size() < 65536) {
      data.resize(65536);
      continue;
    }
    if (status != registry::kSuccess ||
        (type != registry::kRegSz && type != registry::kRegExpandSz)) {
      return {};
    }
    std::u16string units;
    for (std::uint32_t i = 0; i + 1 < size; i += 2) {
      const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
      if (unit == 0) break;
      units.push_back(unit);
    }
    return Utf16ToUtf8(units);
  }
}

}  // namespace

std::vector<FolderCandidate> RegistryInstallRecords(RegistryViews& views, const PrefixFolder& prefix) {
  using View = RegistryViews::View;
  struct List {
    registry::RootKey root;
    View view;
  };
  const List lists[] = {{registry::kLocalMachine, View::k32},
                        {registry::kLocalMachine, View::kOther},
                        {registry::kCurrentUser, View::k32}};
  const std::string list_key = game::kUninstallKey;
  std::vector<FolderCandidate> found;
  for (const List& list : lists) {
    registry::RegistryAccess* access = views.Open(prefix, list.view);
    if (access == nullptr) continue;
    registry::KeyHandle entries = 0;
    if (access->OpenKey(list.root, list_key, &entries) != registry::kSuccess) continue;
    for (std::uint32_t i = 0;; ++i) {
      std::string name;
      if (access->EnumSubkey(entries, i, &name) != registry::kSuccess) break;
      registry::KeyHandle entry = 0;
      if (access->OpenKey(list.root, list_key + "\\" + name, &entry) != registry::kSuccess) {
        continue;
      }
      const std::string display = StringValue(*access, entry, game::kDisplayNameValue);
      std::string folder;
      if (game::NamesTheGame(display)) {
        folder = game::UninstallFolder(StringValue(*access, entry, game::kInstallLocationValue),
                                       StringValue(*access, entry, game::kDisplayIconValue));
      }
      access->CloseKey(entry);
      if (folder.empty() || !IsAbsoluteWindowsPath(folder)) continue;
      FolderCandidate record{"Installed programs", "\"" + display + "\"", {prefix, folder}, 0};
      // A 32-bit prefix's two views are one: an entry read again counts once.
      const bool again = std::any_of(found.begin(), found.end(), [&](const FolderCandidate& f) {
        return f.note == record.note && f.place == record.place;
      });
      if (!again) found.push_back(std::move(record));
    }
    access->CloseKey(entries);
  }
  return found;
}

Findings Search(LocatorSources& sources) { return Locator(sources).Run(); }

std::string Remember(LocatorSources& sources, const Place& place) {
  if (sources.memory == nullptr) return {};
  return sources.memory->Save(place);
}

Lack WhatIsMissing(FileSystem& fs, const std::string& game_folder) {
  Lack lack;
  lack.platforms = PlatformsDirOf(game_folder);
  const std::string& platforms = lack.platforms;
  const auto lacks = [&](Lack::Why why) {
    lack.why = why;
    return lack;
  };
  if (platforms.empty()) return lacks(Lack::Why::kNoFolder);
  // Nothing at the folder's own name: nothing below it either (each costs a
  // look-up on the way, and launchers' records can name 100,000 folders). A
  // name given with a final separator may be a file's, told below.
  if (!IsSeparator(game_folder.back()) && fs.FileExistsUnopened(game_folder).absent()) {
    return lacks(Lack::Why::kNoFolder);
  }
  // A folder Veltrask worked in may have lost the active scene file and still
  // holds its backup, which the install puts back.
  const FileTest crib = fs.FileExistsUnopened(platforms + kActiveSceneFile);
  if (crib.present()) return {};
  const FileTest backup = fs.FileExistsUnopened(platforms + kActiveSceneBackup);
  if (backup.present()) return {};
  if (crib.presence == files::Presence::kUnknown) {
    lack.reason = crib.failure.reason;
    return lacks(Lack::Why::kActiveSceneUnknown);
  }
  // A folder, a FIFO, a device, or a link to one or to nothing: it is there,
  // but it is no scene file.
  if (crib.presence == files::Presence::kNotAFile) return lacks(Lack::Why::kActiveSceneNotAFile);
  if (fs.FolderExists(platforms)) return lacks(Lack::Why::kNoActiveScene);
  if (fs.FolderExists(game_folder)) return lacks(Lack::Why::kNoPlatformsFolder);
  // A file given where a folder is asked for (PlatformCrib.BIN itself).
  if (fs.FileExistsUnopened(WithoutTrailingSeparators(game_folder)).present()) {
    return lacks(Lack::Why::kFile);
  }
  return lacks(Lack::Why::kNoFolder);
}

std::string UsableGameFolder(FileSystem& fs, const std::string& chosen, Lack* lack) {
  *lack = WhatIsMissing(fs, chosen);
  if (lack->usable()) return chosen;
  const std::string frontend = ParentFolder(chosen);
  if (FoldCase(LastName(chosen)) == "platforms" && FoldCase(LastName(frontend)) == "frontend") {
    const std::string game = ParentFolder(frontend);
    if (!game.empty() && WhatIsMissing(fs, game).usable()) return game;
  }
  return {};
}

}  // namespace veltrask::locate
