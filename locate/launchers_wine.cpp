// Finds the launchers' Wine prefixes and game folders from their own settings
// files (read by locate/launcher_files.h) and the folders where they keep them.
#include "locate/launchers_wine.h"

#include <limits.h>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "base/system_posix.h"
#include "base/text.h"
#include "game/game.h"
#include "locate/launcher_files.h"
#include "registry/wine_registry_file.h"

namespace veltrask::locate {
namespace {

namespace fs = std::filesystem;

// --- Files and folders --------------------------------------------------------

// The modification time of `path` (links followed), 0 when it has none.
std::int64_t TimeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

// A text read from a launcher's file that is a path longer than the system
// takes one (PATH_MAX, its final NUL included) is never made a path: one path
// of 8 MiB took 630 MB as copies of a std::filesystem::path.
constexpr std::size_t kMaxPathText = PATH_MAX - 1;

// Whether a failed look-up of `path` (an errno) means only that nothing is
// there: then the launcher keeps nothing there, and nothing is told.
bool NothingThere(int error) { return error == ENOENT || error == ENOTDIR; }

class Finds {
 public:
  explicit Finds(std::string home) : home_(std::move(home)) {}
  const std::string& home() const { return home_; }

  // The text of a launcher's file; nullopt when it is missing, not a regular
  // file (a FIFO would block), larger than a launcher's file can be, or cannot
  // be read; all but the first are named in `unreadable`.
  std::optional<std::string> Read(const fs::path& path) {
    FileContents file = ReadRegularFile(path.native(), kSmallFileBound);
    if (file.ok()) return std::move(file.text);
    if (file.failure != ReadFailure::kMissing) Unreadable(file.Problem(path.native()));
    return std::nullopt;
  }

  // The text of the launcher's file `file`, in the folder open as `folder_fd`
  // (or AT_FDCWD), into `text` (whose memory serves the next file too), as
  // Read tells it; false when Read would give nullopt.
  bool ReadIn(int folder_fd, const fs::path& file, std::string& text) {
    const FileContents read =
        ReadRegularFileAt(folder_fd, folder_fd == AT_FDCWD ? file.native() : file.filename().native(),
                          kSmallFileBound, text);
    if (read.ok()) return true;
    if (read.failure != ReadFailure::kMissing) Unreadable(read.Problem(file.native()));
    return false;
  }

  // The entries of `folder` that are folders (or, with `extension`, other
  // entries ending in it), links followed, in the byte order of their names. A
  // folder that is there but cannot be listed (or whose listing fails part way)
  // and an entry that cannot be looked at (a link in a loop; not a link to
  // nothing) are named in `unreadable`.
  std::vector<fs::path> Entries(const fs::path& folder, std::string_view extension = {}) {
    // Read by readdir, names kept as names: a std::filesystem listing makes
    // and splits a path per entry, which 500 Lutris games paid for.
    std::vector<fs::path> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
      if (const int error = errno; !NothingThere(error)) {
        Unreadable(SystemProblem(folder.native(), error));
      }
      return found;
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) Unreadable(SystemProblem(folder.native(), errno));
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool folder_entry = entry->d_type == DT_DIR;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) {
          // A link to nothing is passed over; a link in a loop is named.
          if (const int error = errno; !NothingThere(error)) {
            Unreadable(SystemProblem((folder / std::string(name)).native(), error));
          }
          continue;
        }
        folder_entry = S_ISDIR(st.st_mode);
      }
      // A file that is not a regular one is listed too: Read names it.
      if (extension.empty() ? folder_entry
                            : !folder_entry && name.size() >= extension.size() &&
                                  name.substr(name.size() - extension.size()) == extension &&
                                  fs::path(std::string(name)).extension() == extension) {
        names.emplace_back(name);
      }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    found.reserve(names.size());
    for (const std::string& name : names) found.push_back(folder / name);
    return found;
  }

  // Whether `folder` is a prefix: it holds a system.reg that is no folder (a
  // FIFO or a device there is named by the quick look) and a folder dosdevices
  // or drive_c, links followed. A look-up that fails for another reason than
  // that nothing is there is named in `unreadable` (and the folder is no
  // prefix).
  bool IsPrefix(const fs::path& folder) {
    struct stat st;
    const fs::path reg = folder / registry::kMachineRegistryFile;
    if (stat(reg.c_str(), &st) != 0) {
      const int error = errno;
      if (!NothingThere(error)) Unreadable(SystemProblem(reg.native(), error));
      return false;
    }
    if (S_ISDIR(st.st_mode)) return false;
    std::optional<ReadProblem> why;  // of the first folder that could not be looked at
    for (const char* name : {"dosdevices", "drive_c"}) {
      const fs::path inner = folder / name;
      if (stat(inner.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
      } else if (const int error = errno; !NothingThere(error) && !why) {
        why = SystemProblem(inner.native(), error);
      }
    }
    if (why) Unreadable(std::move(*why));
    return false;
  }

  // A path read from the launcher's file `file`, with "~", "$HOME" or
  // "${HOME}" at its start standing for the home folder; nullopt when it is
  // not absolute then, and when it is longer than the system takes a path
  // (kMaxPathText): that is named in `unreadable`, once per file.
  std::optional<fs::path> PathFrom(const fs::path& file, std::string_view text) {
    std::string_view lead;
    for (std::string_view home_lead : {"~", "${HOME}", "$HOME"}) {
      if (text.compare(0, home_lead.size(), home_lead) == 0 &&
          (text.size() == home_lead.size() || text[home_lead.size()] == '/')) {
        lead = home_lead;
        break;
      }
    }
    const std::size_t size = text.size() - lead.size() + (lead.empty() ? 0 : home_.size());
    if (TooLong(file, size)) return std::nullopt;
    std::string path = lead.empty() ? std::string(text)
                                    : home_ + std::string(text.substr(lead.size()));
    if (path.empty() || path[0] != '/') return std::nullopt;
    return fs::path(std::move(path));
  }

  // Whether a path of `size` bytes read from `file` is longer than the system
  // takes one; that is named in `unreadable`.
  bool TooLong(const fs::path& file, std::size_t size) {
    if (size <= kMaxPathText) return false;
    ReadProblem problem;
    problem.why = ReadProblem::Why::kPathTooLong;
    problem.path = file.native();
    problem.bound = PATH_MAX;
    Unreadable(std::move(problem));
    return true;
  }

  // Adds `folder` when it is a prefix not listed yet.
  void Prefix(const char* launcher, const fs::path& folder, const std::string& note = {}) {
    if (!IsPrefix(folder)) return;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) {
      Unreadable(SystemProblem(folder.native(), ec.value()));
      return;
    }
    const auto [at, added] = seen_.try_emplace(real.native(), out_.prefixes.size());
    if (!added) {
      // The same folder by another way: the first stays; a note that the
      // same launcher's file gives is kept with it.
      PrefixCandidate& first = out_.prefixes[at->second];
      if (first.note.empty() && first.launcher == launcher) first.note = note;
      return;
    }
    std::string shown = NormalisedFolder(folder.native());
    // Proton keeps pfx.lock beside pfx/ while the prefix is in use.
    const std::int64_t lock =
        folder.filename() == "pfx" ? TimeOf(folder.parent_path() / "pfx.lock") : 0;
    out_.prefixes.push_back(
        {launcher, std::move(shown), note, lock != 0 ? lock : TimeOf(folder / registry::kMachineRegistryFile)});
  }

  // A game folder that a launcher's record of `exe` points to: `folder` of
  // the Linux disk, or with a prefix a Windows folder on its drives; once per
  // launcher, prefix and folder.
  // `recorded`: what the record holds where it says more than the folder
  // (FolderCandidate::recorded).
  void Folder(const char* launcher, const std::string& note, const std::string& prefix,
              const std::string& folder, const fs::path& exe, const std::string& recorded = {}) {
    if (folder.empty()) return;
    out_.folders.push_back(
        {launcher, note, {prefix, folder}, exe.empty() ? 0 : TimeOf(exe), recorded});
    if (!folders_seen_.insert(out_.folders.size() - 1).second) out_.folders.pop_back();
  }

  // A problem for `unreadable`, unless the same was told before. The first
  // kLinesTold are kept, the others counted (by a 64-bit hash of each, so that
  // 391,387 missing libraries cost no more than their count).
  void Unreadable(ReadProblem problem) {
    if (!unreadable_seen_.insert(std::hash<std::string>{}(problem.Key())).second) return;
    out_.unreadable.Add(std::move(problem));
  }

  // Whether `root` (a launcher's folder) was not met yet by another way. A
  // root that is there but cannot be resolved is named in `unreadable`.
  bool FirstTime(const fs::path& root) {
    std::error_code ec;
    const fs::path real = fs::canonical(root, ec);
    if (ec && !NothingThere(ec.value())) Unreadable(SystemProblem(root.native(), ec.value()));
    return !ec && roots_.insert(real.native()).second;
  }

  // Empties the collection by moving it out, so it has to be the last call.
  LauncherFinds Take() { return std::move(out_); }

  const std::vector<PrefixCandidate>& prefixes() const { return out_.prefixes; }

  // A copy of the game that the bounded look found: `folder` of the Linux
  // disk, or with a prefix a Windows folder on its drives.
  void Copy(const std::string& prefix, const std::string& folder, const fs::path& exe) {
    out_.copies.push_back({kCopiedGame, {}, {prefix, folder}, TimeOf(exe)});
  }

 private:
  // Orders the folders found by launcher, prefix and folder, by their index
  // in out_.folders: a set of them finds one given before in log time.
  struct SameFolder {
    const std::deque<FolderCandidate>* folders;
    bool operator()(size_t a, size_t b) const {
      const FolderCandidate& x = (*folders)[a];
      const FolderCandidate& y = (*folders)[b];
      return std::tie(x.launcher, x.place.prefix, x.place.folder) <
             std::tie(y.launcher, y.place.prefix, y.place.folder);
    }
  };

  std::string home_;
  LauncherFinds out_;
  std::map<std::string, size_t> seen_;  // resolved prefix -> index in prefixes
  std::set<std::string> roots_;         // resolved roots read
  std::set<size_t, SameFolder> folders_seen_{SameFolder{&out_.folders}};
  std::unordered_set<std::size_t> unreadable_seen_;  // hashes of the problems given
};

// The folder of a Linux path to an exe, without its trailing slash.
std::string LinuxFolderOf(const fs::path& exe) { return NormalisedFolder(exe.parent_path()); }

// --- The launchers ---------------------------------------------------------------

// "need-for-speed-1612345678" -> "need-for-speed": Lutris names a game's
// settings file after its slug and the time it was made.
std::string LutrisSlug(const fs::path& file) {
  std::string stem = file.stem().native();
  const size_t dash = stem.rfind('-');
  // The conditions keep a name whole when the dash is its first or last character or when anything
  // but digits follows it: "need-for-speed" stays as it is because "speed" is no number.
  if (dash != std::string::npos && dash > 0 && dash + 1 < stem.size() &&
      std::all_of(stem.begin() + static_cast<long>(dash) + 1, stem.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    stem.erase(dash);
  }
  return stem;
}

// The first folder above `exe` that is a prefix, or empty.
fs::path PrefixAbove(const fs::path& exe, Finds& found) {
  for (fs::path folder = exe.parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    if (found.IsPrefix(folder)) return folder;
  }
  return {};
}

// A game that Lutris' database (pga.db) lists.
struct LutrisGame {
  std::string name;       // what Lutris shows
  std::string directory;  // the game's folder (Lutris' game_path); may be empty
  std::string runner;
};

// pga.db's rows are read up to this many, each text up to this many bytes,
// in up to this many steps of SQLite's machine.
constexpr int kMaxLutrisGames = 100000;
constexpr int kMaxDbText = 64 * 1024;
constexpr int kMaxDbSteps = 50 * 1000 * 1000;

// `path` as an SQLite URI's path: every byte but letters, digits, '/', '-',
// '.', '_' and '~' escaped.
std::string UriPath(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

// The games of the pga.db at `db` by their settings file's name (`configpath`,
// the YAML's name without .yml), read-only and as an immutable file (Lutris
// may be writing it: nothing is locked, nothing written); empty when there is
// none. A file that is there but cannot be read as Lutris' database is named
// in `unreadable`.
std::map<std::string, LutrisGame> LutrisDatabase(const fs::path& db, Finds& found) {
  std::map<std::string, LutrisGame> games;
  struct stat st;
  if (stat(db.c_str(), &st) != 0) {
    if (!NothingThere(errno)) found.Unreadable(SystemProblem(db.native(), errno));
    return games;
  }
  sqlite3* handle = nullptr;
  int steps_left = kMaxDbSteps / 1000;  // in thousands
  const std::string uri = "file:" + UriPath(db.native()) + "?mode=ro&immutable=1";
  int status = sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                               nullptr);
  sqlite3_stmt* rows = nullptr;
  if (status == SQLITE_OK) {
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, kMaxDbText);
    sqlite3_progress_handler(
        handle, 1000, [](void* left) { return --*static_cast<int*>(left) < 0 ? 1 : 0; },
        &steps_left);
    status = sqlite3_prepare_v2(handle,
                                "SELECT configpath, name, directory, runner FROM games "
                                "WHERE configpath IS NOT NULL LIMIT ?",
                                -1, &rows, nullptr);
  }
  if (status == SQLITE_OK) status = sqlite3_bind_int(rows, 1, kMaxLutrisGames);
  const auto text = [&](int column) {
    const unsigned char* value = sqlite3_column_text(rows, column);
    return value == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(value),
                                          static_cast<size_t>(sqlite3_column_bytes(rows, column)));
  };
  while (status == SQLITE_OK && (status = sqlite3_step(rows)) == SQLITE_ROW) {
    games.emplace(text(0), LutrisGame{text(1), text(2), text(3)});
    status = SQLITE_OK;
  }
  if (status != SQLITE_DONE) {
    ReadProblem problem;
    problem.path = db.native();
    problem.reason = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(status);
    found.Unreadable(std::move(problem));
    games.clear();
  }
  sqlite3_finalize(rows);
  sqlite3_close(handle);
  return games;
}

// Whether `text` names game::kGameExe in any letter case: a settings file
// that does not is not parsed (the quick look, as into system.reg).
bool NamesGameExe(std::string_view text) {
  const std::string_view name = game::kGameExe;  // "speed.exe"
  const size_t dot = name.find('.');
  for (size_t at = text.find('.'); at != std::string_view::npos; at = text.find('.', at + 1)) {
    if (at < dot || at - dot + name.size() > text.size()) continue;
    const std::string_view there = text.substr(at - dot, name.size());
    if (std::equal(there.begin(), there.end(), name.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        })) {
      return true;
    }
  }
  return false;
}

void FindLutris(const fs::path& home, Finds& found) {
  const fs::path flatpak = home / ".var/app/net.lutris.Lutris";
  // The games Lutris lists, by settings file; the native install's first.
  std::map<std::string, LutrisGame> listed =
      LutrisDatabase(home / ".local/share/lutris/pga.db", found);
  listed.merge(LutrisDatabase(flatpak / "data/lutris/pga.db", found));
  std::set<std::string> with_file;  // the settings files there
  for (const fs::path& games : {home / ".config/lutris/games", home / ".local/share/lutris/games",
                                flatpak / "config/lutris/games", flatpak / "data/lutris/games"}) {
    const std::vector<fs::path> files = found.Entries(games, ".yml");
    if (files.empty()) continue;
    // Each file is opened by its name in the folder, and read into one buffer.
    const int folder_fd = open(games.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct Closer {
      int fd;
      ~Closer() {
        if (fd >= 0) close(fd);
      }
    } closer{folder_fd};
    std::string buffer;
    for (const fs::path& file : files) {
      with_file.insert(file.stem().native());
      if (!found.ReadIn(folder_fd >= 0 ? folder_fd : AT_FDCWD, file, buffer)) continue;
      if (!NamesGameExe(buffer)) continue;
      std::optional<std::string> prefix, exe, working_dir;
      const auto wanted = [](const std::vector<std::string>& keys) {
        return keys.size() == 2 && keys[0] == "game" &&
               (keys[1] == "prefix" || keys[1] == "exe" || keys[1] == "working_dir");
      };
      const auto each = [&](const std::vector<std::string>& keys, const std::string& value) {
        (keys[1] == "prefix" ? prefix : keys[1] == "exe" ? exe : working_dir) = value;
      };
      if (!YamlScalars(buffer, wanted, each)) continue;
      const auto game = listed.find(file.stem().native());
      const LutrisGame* in_db = game == listed.end() ? nullptr : &game->second;
      const std::string note = in_db != nullptr && !in_db->name.empty() ? in_db->name
                                                                         : LutrisSlug(file);
      const std::optional<fs::path> prefix_folder =
          prefix ? found.PathFrom(file, *prefix) : std::nullopt;
      if (exe && game::IsGameExe(*exe)) {
        std::optional<fs::path> exe_path = found.PathFrom(file, *exe);
        std::string recorded;
        if (!exe_path && !exe->empty() && (*exe)[0] != '~' && (*exe)[0] != '$') {
          // Lutris joins a relative exe to the game's folder in its database;
          // without one, the working folder and then the prefix are where a
          // player's settings put it.
          std::optional<fs::path> base;
          if (in_db != nullptr && !in_db->directory.empty()) {
            base = found.PathFrom(file, in_db->directory);
          } else if (working_dir) {
            base = found.PathFrom(file, *working_dir);
          } else {
            base = prefix_folder;
          }
          if (base && !found.TooLong(file, base->native().size() + 1 + exe->size())) {
            exe_path = *base / *exe;
            recorded = "exe: " + *exe;
          }
        }
        if (exe_path) {
          found.Folder("Lutris", note, "", LinuxFolderOf(*exe_path), *exe_path, recorded);
          if (!prefix_folder) {
            const fs::path above = PrefixAbove(*exe_path, found);
            if (!above.empty()) found.Prefix("Lutris", above, note);
          }
        }
      }
      if (prefix_folder) found.Prefix("Lutris", *prefix_folder, note);
    }
  }
  // A Wine game whose settings file is gone: Lutris cannot start it, but its
  // folder in the database is its prefix when it holds one.
  for (const auto& [config, game] : listed) {
    if (with_file.count(config) != 0 || game.runner != "wine" || game.directory.empty()) continue;
    if (const auto folder = found.PathFrom(home / ".local/share/lutris/pga.db", game.directory)) {
      found.Prefix("Lutris", *folder, game.name);
    }
  }
  for (const fs::path& folder : found.Entries(home / "Games")) found.Prefix("Lutris", folder);
  const fs::path system_yml = home / ".config/lutris/system.yml";
  if (const std::optional<std::string> system = found.Read(system_yml)) {
    if (const auto path = FindYamlScalar(*system, "system", "game_path")) {
      if (const auto folder = found.PathFrom(system_yml, *path)) {
        for (const fs::path& prefix : found.Entries(*folder)) found.Prefix("Lutris", prefix);
      }
    }
  }
}

void BottlePrograms(const fs::path& bottle, Finds& found) {
  const fs::path file = bottle / "bottle.yml";
  const std::optional<std::string> text = found.Read(file);
  if (!text) return;
  // The game's exes among the programs, used once the whole file is read.
  std::vector<std::string> exes;
  const auto wanted = [](const std::vector<std::string>& keys) {
    return keys.size() == 3 && keys[0] == "External_Programs" && keys[2] == "path";
  };
  if (!YamlScalars(*text, wanted, [&](const std::vector<std::string>&, const std::string& value) {
        if (game::IsGameExe(value)) exes.push_back(value);
      })) {
    return;
  }
  const std::string note = "bottle \"" + bottle.filename().native() + "\"";
  for (const std::string& path : exes) {
    if (!path.empty() && path[0] == '/') {
      if (const auto exe = found.PathFrom(file, path)) {
        found.Folder("Bottles", note, "", LinuxFolderOf(*exe), *exe);
      }
    } else if (path.size() > 3 && path[1] == ':' && !found.TooLong(file, path.size())) {
      const size_t sep = path.find_last_of("\\/");
      found.Folder("Bottles", note, NormalisedFolder(bottle.native()), path.substr(0, sep + 1), {});
    }
  }
}

void FindBottles(const fs::path& home, Finds& found) {
  const fs::path roots[] = {home / ".local/share/bottles",
                            home / ".var/app/com.usebottles.bottles/data/bottles"};
  const auto bottle = [&](const fs::path& folder) {
    BottlePrograms(folder, found);
    found.Prefix("Bottles", folder);
  };
  for (const fs::path& root : roots) {
    for (const fs::path& folder : found.Entries(root / "bottles")) bottle(folder);
  }
  for (const fs::path& root : roots) {
    const fs::path file = root / "data.yml";
    const std::optional<std::string> text = found.Read(file);
    if (!text) continue;
    const std::optional<std::string> custom = FindYamlScalar(*text, "", "custom_bottles_path");
    if (!custom) continue;
    if (const auto folder = found.PathFrom(file, *custom)) {
      for (const fs::path& b : found.Entries(*folder)) bottle(b);
    }
  }
}

void FindSteam(const fs::path& home, Finds& found) {
  const fs::path flatpak = home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  const fs::path roots[] = {home / ".steam/steam",
                            home / ".local/share/Steam",
                            flatpak,
                            home / ".steam/root",
                            home / ".steam/debian-installation",
                            home / ".var/app/com.valvesoftware.Steam/data/Steam",
                            home / "snap/steam/common/.local/share/Steam",
                            home / ".snap/data/steam/common/.local/share/Steam"};
  std::map<std::uint32_t, std::string> shortcut_names;  // app id -> AppName
  // Shortcuts to a Windows path on a drive other than Z:, which their own
  // Proton prefix (compatdata/<app id>/pfx) resolves, once the libraries are
  // walked.
  struct OnItsDrives {
    std::uint32_t app_id;
    std::string note, program, start_dir, recorded;
  };
  std::vector<OnItsDrives> on_drives;
  std::map<std::uint32_t, std::string> app_prefixes;  // app id -> its compatdata prefix
  std::vector<fs::path> to_read;
  for (const fs::path& root : roots) {
    if (!found.FirstTime(root)) continue;
    to_read.push_back(root);
    // The non-Steam games of each user, read before any library is walked.
    for (const fs::path& user : found.Entries(root / "userdata")) {
      const std::string id = user.filename().native();
      if (id == "0" || id == "ac") continue;
      const fs::path file = user / "config/shortcuts.vdf";
      const std::optional<std::string> bytes = found.Read(file);
      if (!bytes) continue;
      ShortcutsVdf(*bytes, [&](const SteamShortcut& s) {
        shortcut_names.emplace(s.app_id, s.app_name);
        // Steam takes Exe as a command line: the program, then arguments.
        std::string exe = ShortcutProgram(s.exe);
        if (!game::IsGameExe(exe)) return;
        std::string start = Unquoted(s.start_dir);
        const std::string note = "non-Steam game \"" + s.app_name + "\"";
        // The record is named beside its folder where it is more than a path.
        const std::string recorded = exe == Unquoted(s.exe) && !IsAbsoluteWindowsPath(exe)
                                         ? std::string()
                                         : "Exe " + s.exe;
        if (IsAbsoluteWindowsPath(exe)) {
          const std::optional<std::string> on_z = LinuxPathOfDriveZ(exe);
          if (!on_z) {
            on_drives.push_back({s.app_id, note, exe, start, recorded});
            return;
          }
          exe = *on_z;
        }
        if (const auto start_on_z = LinuxPathOfDriveZ(start)) start = *start_on_z;
        const std::optional<fs::path> exe_path = found.PathFrom(file, exe);
        if (!exe_path) return;
        found.Folder("Steam", note, "", LinuxFolderOf(*exe_path), *exe_path, recorded);
        if (const auto start_path = found.PathFrom(file, start)) {
          found.Folder("Steam", note, "", NormalisedFolder(start_path->native()), *exe_path,
                       recorded);
        }
      });
    }
  }
  const auto library = [&](const fs::path& folder) {
    for (const fs::path& app : found.Entries(folder / "steamapps/compatdata")) {
      std::string note = "app " + app.filename().native();
      std::uint32_t id = 0;
      const std::string name = app.filename().native();
      if (!name.empty() && name.size() <= 10 &&
          std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const unsigned long long value = std::stoull(name);
        id = value <= 0xffffffffull ? static_cast<std::uint32_t>(value) : 0;
      }
      const auto shortcut = shortcut_names.find(id);
      if (id != 0 && shortcut != shortcut_names.end()) {
        note = "non-Steam game \"" + shortcut->second + "\"";
      } else if (const auto manifest =
                     found.Read(folder / "steamapps" / ("appmanifest_" + name + ".acf"))) {
        // What Steam shows the app as.
        if (const auto app_name = VdfAppName(*manifest); app_name && !app_name->empty()) {
          note = *app_name;
        }
      }
      found.Prefix("Steam", app / "pfx", note);
      if (id != 0) app_prefixes.emplace(id, (app / "pfx").native());
    }
  };
  const std::string native_root = (home / ".local/share/Steam").native();
  for (const fs::path& root : to_read) {
    library(root);
    std::set<std::string> listed;
    for (const char* list : {"config/libraryfolders.vdf", "steamapps/libraryfolders.vdf"}) {
      const fs::path vdf = root / list;
      const std::optional<std::string> text = found.Read(vdf);
      if (!text) continue;
      const std::optional<std::vector<std::string>> paths = VdfPaths(*text);
      if (!paths) continue;
      for (const std::string& path : *paths) {
        std::optional<fs::path> folder = found.PathFrom(vdf, path);
        if (!folder) continue;
        // Inside the Flatpak, ~/.local/share/Steam is the Flatpak's own root.
        const std::string text_path = NormalisedFolder(folder->native());
        if (root == flatpak && (text_path == native_root ||
                                text_path.rfind(native_root + "/", 0) == 0)) {
          folder = flatpak.native() + text_path.substr(native_root.size());
        }
        if (!listed.insert(NormalisedFolder(folder->native())).second) continue;
        MissingOnTheWay missing = MissingOnTheWayTo(folder->native());
        if (!missing.there()) {
          ReadProblem problem;
          problem.why = ReadProblem::Why::kLibraryMissing;
          problem.path = NormalisedFolder(folder->native());
          problem.listed_in = vdf.native();
          problem.missing = std::move(missing);
          found.Unreadable(std::move(problem));
          continue;
        }
        library(*folder);
      }
    }
  }
  for (const OnItsDrives& shortcut : on_drives) {
    const auto prefix = app_prefixes.find(shortcut.app_id);
    if (prefix == app_prefixes.end()) continue;  // no prefix has its drives
    const auto windows_folder = [](const std::string& path) {
      std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
      if (!folder.empty() && folder.back() == '/') folder.back() = '\\';
      return folder;
    };
    found.Folder("Steam", shortcut.note, prefix->second, windows_folder(shortcut.program), {},
                 shortcut.recorded);
    if (IsAbsoluteWindowsPath(shortcut.start_dir)) {
      std::string start = shortcut.start_dir;
      if (start.back() != '\\' && start.back() != '/') start += '\\';
      found.Folder("Steam", shortcut.note, prefix->second, windows_folder(start), {},
                   shortcut.recorded);
    }
  }
}

void FindHeroic(const fs::path& home, Finds& found) {
  const auto offer = [&](const fs::path& folder, const std::string& note = {}) {
    found.Prefix("Heroic", folder, note);
    found.Prefix("Heroic", folder / "pfx", note);
  };
  const fs::path configs[] = {home / ".config/heroic",
                              home / ".var/app/com.heroicgameslauncher.hgl/config/heroic"};
  for (const fs::path& config : configs) {
    const fs::path file = config / "sideload_apps/library.json";
    const std::optional<std::string> text = found.Read(file);
    if (!text) continue;
    const auto wanted = [](std::string_view key) {
      return key == "install/executable" || key == "title" || key == "folder_name";
    };
    JsonArrayRecords(*text, wanted, [&](const JsonRecord& game) {
      const auto exe = game.find("install/executable");
      if (exe == game.end() || !game::IsGameExe(exe->second)) return;
      const auto title = game.find("title");
      const std::string note =
          "sideloaded game \"" + (title == game.end() ? std::string() : title->second) + "\"";
      const std::optional<fs::path> exe_path = found.PathFrom(file, exe->second);
      if (!exe_path) return;
      found.Folder("Heroic", note, "", LinuxFolderOf(*exe_path), *exe_path);
      const auto folder = game.find("folder_name");
      if (folder == game.end()) return;
      if (const auto path = found.PathFrom(file, folder->second)) {
        found.Folder("Heroic", note, "", NormalisedFolder(path->native()), *exe_path);
      }
    });
  }
  for (const fs::path& outer : found.Entries(home / "Games/Heroic/Prefixes")) {
    offer(outer);
    for (const fs::path& inner : found.Entries(outer)) offer(inner);
  }
  for (const fs::path& config : configs) {
    for (const fs::path& file : found.Entries(config / "GamesConfig", ".json")) {
      const std::optional<std::string> text = found.Read(file);
      if (!text) continue;
      const std::optional<std::vector<std::string>> prefixes = JsonWinePrefixes(*text);
      if (!prefixes) continue;
      for (const std::string& prefix : *prefixes) {
        if (const auto folder = found.PathFrom(file, prefix)) {
          offer(*folder, file.stem().native());
        }
      }
    }
  }
}

void FindPortProton(const fs::path& home, Finds& found) {
  std::vector<fs::path> folders;
  const fs::path file = home / ".config/PortProton.conf";
  if (const std::optional<std::string> conf = found.Read(file)) {
    std::string_view line = WithoutByteOrderMark(*conf);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (const auto folder = found.PathFrom(file, line)) folders.push_back(*folder);
  }
  folders.push_back(home / ".var/app/ru.linux_gaming.PortProton");
  for (const fs::path& folder : folders) {
    for (const fs::path& prefix : found.Entries(folder / "data/prefixes")) {
      found.Prefix("PortProton", prefix);
    }
  }
}

void FindFaugus(const fs::path& home, Finds& found) {
  for (const fs::path& games :
       {home / ".local/share/faugus-launcher/games.json",
        home / ".var/app/io.github.Faugus.faugus-launcher/data/faugus-launcher/games.json"}) {
    const std::optional<std::string> text = found.Read(games);
    if (!text) continue;
    const auto wanted = [](std::string_view key) {
      return key == "title" || key == "path" || key == "prefix";
    };
    JsonArrayRecords(*text, wanted, [&](const JsonRecord& game) {
      const auto title = game.find("title");
      const std::string note = title == game.end() ? std::string() : title->second;
      const auto exe = game.find("path");
      if (exe != game.end() && game::IsGameExe(exe->second)) {
        if (const auto exe_path = found.PathFrom(games, exe->second)) {
          found.Folder("Faugus", note, "", LinuxFolderOf(*exe_path), *exe_path);
        }
      }
      const auto prefix = game.find("prefix");
      if (prefix == game.end()) return;
      if (const auto folder = found.PathFrom(games, prefix->second)) {
        found.Prefix("Faugus", *folder, note);
      }
    });
  }
  for (const fs::path& prefix : found.Entries(home / "Faugus")) found.Prefix("Faugus", prefix);
}

void FindWine(const fs::path& home, Finds& found) { found.Prefix("Wine", home / ".wine"); }

void FindPlayOnLinux(const fs::path& home, Finds& found) {
  for (const fs::path& folder : found.Entries(home / ".PlayOnLinux/wineprefix")) {
    found.Prefix("PlayOnLinux", folder);
  }
}

void FindWinetricks(const fs::path& home, Finds& found) {
  const std::string winetricks = FolderFromEnvironment("WINE_PREFIXES");
  for (const fs::path& folder :
       found.Entries(winetricks.empty() ? home / ".local/share/wineprefixes" : fs::path(winetricks))) {
    found.Prefix("winetricks", folder);
  }
}

void FindCrossOver(const fs::path& home, Finds& found) {
  for (const fs::path& bottle : found.Entries(home / ".cxoffice")) {
    found.Prefix("CrossOver", bottle);
  }
}

void FindUmu(const fs::path& home, Finds& found) {
  for (const fs::path& folder : found.Entries(home / "Games/umu")) {
    found.Prefix("umu", folder);
    found.Prefix("umu", folder / "pfx");
  }
}

// --- The bounded look for a copy of the game -------------------------------------

// The folders in `folder` (links followed) and whether it holds the game's exe
// (any letter case), by one listing; a folder that cannot be listed holds
// nothing (the look is a guess, not a record: nothing of it is told).
struct Listing {
  std::vector<std::string> folders;
  std::string exe;  // the exe's name as it is spelled there; empty: none
};
Listing List(const std::string& folder) {
  Listing listing;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return listing;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st;
      if (stat((folder + "/" + name).c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      listing.folders.push_back(name);
    } else if (type == DT_REG && listing.exe.empty() && game::IsGameExe(name)) {
      listing.exe = name;
    }
  }
  closedir(dir);
  std::sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

// The copies of the game in the folders of `listing` (that of `below`, a
// path below `root`, names joined by '/') and up to `depth` - 1 levels below
// them, each handed to `each` with its path below `root` and its exe's name.
// Each folder is listed once.
using CopyFound = std::function<void(const std::string& below, const std::string& exe)>;
void Visit(const std::string& root, const std::string& below, const Listing& listing, int depth,
           const CopyFound& each) {
  for (const std::string& name : listing.folders) {
    const std::string inner = below.empty() ? name : below + "/" + name;
    const Listing inside = List(root + "/" + inner);
    if (!inside.exe.empty()) each(inner, inside.exe);
    if (depth > 1) Visit(root, inner, inside, depth - 1, each);
  }
}

// The copies in the folders up to `depth` levels below `root` (not in `root`).
void CopiesBelow(const std::string& root, int depth, const CopyFound& each) {
  Visit(root, "", List(root), depth, each);
}

// The bounded look: in each prefix found, the folders at the top of drive C:
// and two levels into its Games, Program Files and Program Files (x86); then
// two levels into ~/Games. Never a walk of the disk.
void FindCopies(const fs::path& home, Finds& found) {
  const std::vector<PrefixCandidate> prefixes = found.prefixes();  // Copy adds none
  for (const PrefixCandidate& prefix : prefixes) {
    const std::string drive_c = prefix.prefix + "/drive_c";
    const auto in_prefix = [&](const std::string& top) {
      return [&, top](const std::string& below, const std::string& exe) {
        std::string folder = "C:\\" + (top.empty() ? below : top + "/" + below) + "/";
        std::replace(folder.begin(), folder.end(), '/', '\\');
        const std::string linux_folder = drive_c + (top.empty() ? "" : "/" + top) + "/" + below;
        found.Copy(prefix.prefix, folder, linux_folder + "/" + exe);
      };
    };
    CopiesBelow(drive_c, 1, in_prefix(""));
    for (const char* top : {"Games", "Program Files", "Program Files (x86)"}) {
      CopiesBelow(drive_c + "/" + top, 2, in_prefix(top));
    }
  }
  const std::string games = (home / "Games").native();
  CopiesBelow(games, 2, [&](const std::string& below, const std::string& exe) {
    found.Copy("", games + "/" + below, games + "/" + below + "/" + exe);
  });
}

// Each launcher of kLaunchers, by its name, and what finds its prefixes and
// game folders.
using Finder = void (*)(const fs::path& home, Finds& found);
const std::map<std::string_view, Finder> kFinders = {
    {"Wine", FindWine},           {"Lutris", FindLutris},
    {"Bottles", FindBottles},     {"Steam", FindSteam},
    {"Heroic", FindHeroic},       {"PlayOnLinux", FindPlayOnLinux},
    {"winetricks", FindWinetricks}, {"CrossOver", FindCrossOver},
    {"PortProton", FindPortProton}, {"Faugus", FindFaugus},
    {"umu", FindUmu},
};

}  // namespace

LauncherFinds SearchLaunchers(const std::string& home) {
  const fs::path base = NormalisedFolder(home);
  Finds found(base.native());
  // In the order of the one table of launchers, which the messages name.
  for (const Launcher& launcher : kLaunchers) kFinders.at(launcher.name)(base, found);
  FindCopies(base, found);
  return found.Take();
}

// Does the complete search, settings files included, and then drops the game folders and the
// unreadable lines. A caller that needs those as well should call SearchLaunchers once instead of
// both.
std::vector<PrefixCandidate> FindLauncherPrefixes(const std::string& home) {
  return SearchLaunchers(home).prefixes;
}

}  // namespace veltrask::locate
