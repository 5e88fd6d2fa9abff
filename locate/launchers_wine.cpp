// Finds the launchers' Wine prefixes from their own settings files (read by
// locate/launcher_files.h) and the folders where they keep them.
#include "locate/launchers_wine.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/system_wine.h"
#include "locate/launcher_files.h"

namespace veltrask::locate {
namespace {

namespace fs = std::filesystem;

// --- Files and folders --------------------------------------------------------

// The text of a launcher's file; nullopt when it is missing, not a regular
// file (a FIFO would block), larger than a launcher's file can be, or cannot be
// read.
std::optional<std::string> ReadLauncherFile(const fs::path& path) {
  FileContents file = ReadRegularFile(path.native(), kSmallFileBound);
  if (!file.ok()) return std::nullopt;
  return std::move(file.text);
}

// The entries of `folder` that are folders (or, with `extension`, regular
// files ending in it), links followed, in the byte order of their names.
std::vector<fs::path> Entries(const fs::path& folder, std::string_view extension = {}) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    const bool wanted = extension.empty()
                            ? it->is_directory(type_ec)
                            : it->is_regular_file(type_ec) && it->path().extension() == extension;
    if (wanted) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return found;
}

bool IsPrefix(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "system.reg", ec) &&
         (fs::is_directory(folder / "dosdevices", ec) || fs::is_directory(folder / "drive_c", ec));
}

// A path read from a launcher's file, with "~", "$HOME" or "${HOME}" at its
// start standing for the home folder; nullopt when it is not absolute then.
std::optional<fs::path> ExpandHome(std::string text, const std::string& home) {
  for (std::string_view lead : {"~", "${HOME}", "$HOME"}) {
    if (text.compare(0, lead.size(), lead) == 0 &&
        (text.size() == lead.size() || text[lead.size()] == '/')) {
      text = home + text.substr(lead.size());
      break;
    }
  }
  if (text.empty() || text[0] != '/') return std::nullopt;
  return fs::path(text);
}

class Collector {
 public:
  // Adds `folder` when it is a prefix not listed yet.
  void Offer(const char* launcher, const fs::path& folder, const std::string& note = {}) {
    if (!IsPrefix(folder)) return;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return;
    const auto [at, added] = seen_.try_emplace(real.native(), found_.size());
    if (!added) {
      // The same folder by another way: the first stays; a note that the
      // same launcher's file gives is kept with it.
      PrefixCandidate& first = found_[at->second];
      if (first.note.empty() && first.launcher == launcher) first.note = note;
      return;
    }
    std::string shown = folder.native();
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    found_.push_back({launcher, std::move(shown), note});
  }

  std::vector<PrefixCandidate> Take() { return std::move(found_); }

 private:
  std::vector<PrefixCandidate> found_;
  std::map<std::string, size_t> seen_;  // resolved folder -> index in found_
};
// --- The launchers -----------------------------------------------------------

// "need-for-speed-1612345678" -> "need-for-speed": Lutris names a game's
// settings file after its slug and the time it was made.
std::string LutrisSlug(const fs::path& file) {
  std::string stem = file.stem().native();
  const size_t dash = stem.rfind('-');
  if (dash != std::string::npos && dash > 0 && dash + 1 < stem.size() &&
      std::all_of(stem.begin() + static_cast<long>(dash) + 1, stem.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    stem.erase(dash);
  }
  return stem;
}

void FindLutris(const fs::path& home, Collector& found) {
  const fs::path flatpak = home / ".var/app/net.lutris.Lutris";
  for (const fs::path& games : {home / ".config/lutris/games", home / ".local/share/lutris/games",
                                flatpak / "config/lutris/games", flatpak / "data/lutris/games"}) {
    for (const fs::path& file : Entries(games, ".yml")) {
      const std::optional<std::string> text = ReadLauncherFile(file);
      if (!text) continue;
      const std::optional<std::string> prefix = FindYamlScalar(*text, "game", "prefix");
      if (!prefix) continue;
      if (const auto folder = ExpandHome(*prefix, home.native())) {
        found.Offer("Lutris", *folder, LutrisSlug(file));
      }
    }
  }
  for (const fs::path& folder : Entries(home / "Games")) found.Offer("Lutris", folder);
}

void FindBottles(const fs::path& home, Collector& found) {
  const fs::path roots[] = {home / ".local/share/bottles",
                            home / ".var/app/com.usebottles.bottles/data/bottles"};
  for (const fs::path& root : roots) {
    for (const fs::path& bottle : Entries(root / "bottles")) found.Offer("Bottles", bottle);
  }
  for (const fs::path& root : roots) {
    const std::optional<std::string> text = ReadLauncherFile(root / "data.yml");
    if (!text) continue;
    const std::optional<std::string> custom = FindYamlScalar(*text, "", "custom_bottles_path");
    if (!custom) continue;
    if (const auto folder = ExpandHome(*custom, home.native())) {
      for (const fs::path& bottle : Entries(*folder)) found.Offer("Bottles", bottle);
    }
  }
}

void FindSteam(const fs::path& home, Collector& found) {
  const auto library = [&](const fs::path& folder) {
    for (const fs::path& app : Entries(folder / "steamapps/compatdata")) {
      found.Offer("Steam", app / "pfx", "app " + app.filename().native());
    }
  };
  for (const fs::path& root : {home / ".steam/steam", home / ".local/share/Steam",
                               home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    library(root);
    const std::optional<std::string> text = ReadLauncherFile(root / "steamapps/libraryfolders.vdf");
    if (!text) continue;
    const std::optional<std::vector<std::string>> paths = VdfPaths(*text);
    if (!paths) continue;
    for (const std::string& path : *paths) {
      if (const auto folder = ExpandHome(path, home.native())) library(*folder);
    }
  }
}

void FindHeroic(const fs::path& home, Collector& found) {
  const auto offer = [&](const fs::path& folder, const std::string& note = {}) {
    found.Offer("Heroic", folder, note);
    found.Offer("Heroic", folder / "pfx", note);
  };
  for (const fs::path& outer : Entries(home / "Games/Heroic/Prefixes")) {
    offer(outer);
    for (const fs::path& inner : Entries(outer)) offer(inner);
  }
  for (const fs::path& configs :
       {home / ".config/heroic/GamesConfig",
        home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
    for (const fs::path& file : Entries(configs, ".json")) {
      const std::optional<std::string> text = ReadLauncherFile(file);
      if (!text) continue;
      const std::optional<std::vector<std::string>> prefixes = JsonWinePrefixes(*text);
      if (!prefixes) continue;
      for (const std::string& prefix : *prefixes) {
        if (const auto folder = ExpandHome(prefix, home.native())) {
          offer(*folder, file.stem().native());
        }
      }
    }
  }
}
}  // namespace

std::vector<PrefixCandidate> FindLauncherPrefixes(const std::string& home) {
  Collector found;
  const fs::path base = NormalisedFolder(home);
  found.Offer("Wine", base / ".wine");
  FindLutris(base, found);
  FindBottles(base, found);
  FindSteam(base, found);
  FindHeroic(base, found);
  for (const fs::path& folder : Entries(base / ".PlayOnLinux/wineprefix")) {
    found.Offer("PlayOnLinux", folder);
  }
  return found.Take();
}

}  // namespace veltrask::locate
