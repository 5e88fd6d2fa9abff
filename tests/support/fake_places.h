// Places for the game locator in tests: registries by prefix and view, file
// systems by prefix, a remembered folder in memory and a list of prefixes.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "locate/game_locator.h"

namespace veltrask::testing {

class FakePlaces : public locate::RegistryViews,
                   public locate::FileSystems,
                   public locate::FolderMemory,
                   public locate::PrefixFinder,
                   public locate::InstallRecords {
 public:
  // The registry of `prefix` in `view`; a view without one opens as none.
  void SetRegistry(const std::string& prefix, View view, registry::RegistryAccess* access) {
    registries_[{prefix, view}] = access;
  }
  // The file system of `prefix`; a prefix without one gets `fallback`.
  void SetFiles(const std::string& prefix, files::FileSystem* fs) { files_[prefix] = fs; }
  void SetFallbackFiles(files::FileSystem* fs) { fallback_ = fs; }

  registry::RegistryAccess* Open(const std::string& prefix, View view) override {
    opened.push_back(prefix + (view == View::k32 ? " 32" : " other"));
    const auto it = registries_.find({prefix, view});
    return it == registries_.end() ? nullptr : it->second;
  }
  files::FileSystem& For(const std::string& prefix) override {
    const auto it = files_.find(prefix);
    return it == files_.end() ? *fallback_ : *it->second;
  }
  std::string PickerPath(const Place& place) override {
    return place.prefix.empty() ? place.folder : place.prefix + "|" + place.folder;
  }
  // A drive path "X:\a\b\" of a prefix lies in <prefix>/drive_x/a/b.
  std::string DiskFolder(const Place& place) override {
    const std::string& prefix = place.prefix;
    const std::string& folder = place.folder;
    std::string disk = folder;
    if (!prefix.empty() && folder.size() >= 3 && folder[1] == ':') {
      disk = prefix + "/drive_" + static_cast<char>(folder[0] | 0x20) + "/" + folder.substr(3);
      for (char& c : disk) {
        if (c == '\\') c = '/';
      }
    }
    while (disk.size() > 1 && (disk.back() == '/' || disk.back() == '\\')) disk.pop_back();
    return disk;
  }
  locate::Unreachable WhyUnreachable(const Place& place) override {
    const auto it = unreachable.find(place.prefix + "|" + place.folder);
    return it == unreachable.end() ? locate::Unreachable{} : it->second;
  }

  std::optional<Place> Load() override { return remembered; }
  std::string Save(const Place& entry) override {
    saved.push_back(entry);
    if (save_error.empty()) remembered = entry;
    return save_error;
  }

  std::vector<locate::FolderCandidate> Records() override { return records; }
  locate::LauncherFinds Find() override {
    ++finds;
    locate::LauncherFinds found{{folders.begin(), folders.end()}, candidates, {}};
    for (const ReadProblem& problem : unreadable) found.unreadable.Add(problem);
    return found;
  }
  bool MayHoldGameKey(const std::string& prefix, std::optional<ReadProblem>* why) override {
    const auto it = unreadable_registries.find(prefix);
    if (it != unreadable_registries.end()) {
      *why = it->second;
      return false;
    }
    return !without_key.count(prefix);
  }

  std::optional<Place> remembered;
  std::vector<Place> saved;
  std::string save_error;
  std::vector<locate::PrefixCandidate> candidates;
  std::vector<locate::FolderCandidate> folders;  // the launchers' game folders
  std::vector<locate::FolderCandidate> records;  // Windows: Uninstall entries, shortcuts
  std::vector<ReadProblem> unreadable;           // what the launchers' search could not read
  std::set<std::string> without_key;  // prefixes whose quick look finds no key
  std::map<std::string, ReadProblem> unreadable_registries;  // prefix -> why its quick look failed
  std::map<std::string, locate::Unreachable> unreachable;  // "prefix|folder" -> why not reached
  std::vector<std::string> opened;
  int finds = 0;

 private:
  std::map<std::pair<std::string, View>, registry::RegistryAccess*> registries_;
  std::map<std::string, files::FileSystem*> files_;
  files::FileSystem* fallback_ = nullptr;
};

// One place, as a machine with one registry view and one file system:
// LocatorSources that read `registry` in step 1 and work in `fs`, with no
// memory, no program folders and no prefixes.
struct OnePlace {
  OnePlace(registry::RegistryAccess& registry, files::FileSystem& fs) {
    places.SetRegistry("", locate::RegistryViews::View::k32, &registry);
    places.SetFallbackFiles(&fs);
    sources.registry = &places;
    sources.files = &places;
  }
  FakePlaces places;
  locate::LocatorSources sources;
};

}  // namespace veltrask::testing
