#include "apply/find_game.h"

#include "game/game.h"
#include "messages/kinds.h"

namespace veltrask::apply {
namespace {

using locate::Findings;
using locate::LocatorSources;
using locate::LocatorStep;
using messages::Question;

class Finder {
 public:
  Finder(LocatorSources& sources, Dialogs* dialogs) : sources_(sources), dialogs_(dialogs) {}

  FoundGame Run() {
    const Findings f = locate::Search(sources_);
    for (const std::string& path : f.malformed_key_paths) Show(messages::IncorrectFormat(path));
    if (f.found) {
      FoundGame game = Found(f.step, f.place, f.launcher);
      game.note = f.note;
      game.registry_key = f.registry_key;
      return game;
    }
    if (!f.choices.empty()) return Choose(f);
    return ByHand(f);
  }

 private:
  void Show(const std::string& text) {
    if (dialogs_ != nullptr) {
      dialogs_->ShowMessage(text);
    } else {
      shown_ += text + "\n\n";
    }
  }

  FoundGame Found(LocatorStep step, const Place& place, const std::string& launcher) {
    FoundGame game;
    game.found = true;
    game.place = place;
    game.fs = &sources_.files->For(place.prefix);
    game.platforms_dir = game::PlatformsDirOf(place.folder);
    game.step = step;
    game.launcher = launcher;
    game.disk_folder = sources_.files->DiskFolder(place);
    game.remember_error = remember_error_;
    return game;
  }

  // A question the caller cannot ask: the message says what would have been
  // asked, and which option answers it.
  FoundGame Unasked(const std::string& told, Question question, const Findings& f) {
    FoundGame game;
    game.unasked = question;
    game.message = shown_ + messages::NotAskedNotFoundMessage(
                                told, question, f.choices,
                                sources_.wine ? messages::Shell::kSh : messages::Shell::kCmd);
    return game;
  }

  // Several usable folders, or one while the remembered folder is no longer
  // usable: the player chooses, and the choice is remembered.
  FoundGame Choose(const Findings& f) {
    if (dialogs_ == nullptr) return Unasked(messages::WhichPlaceTold(f), Question::kWhichPlace, f);
    int index = 0;
    if (dialogs_->ChooseLine(messages::WhichPlaceQuestion(f), messages::ChoiceLines(f), &index) !=
            Reply::kAccepted ||
        index < 0 || index >= static_cast<int>(f.choices.size())) {
      return {};  // declined: everything was said in the dialogs
    }
    const locate::Candidate& c = f.choices[static_cast<size_t>(index)];
    remember_error_ = locate::Remember(sources_, c.place);
    FoundGame game = Found(LocatorStep::kChosenPrefix, c.place, c.launcher);
    game.note = c.note;
    return game;
  }

  // Nothing usable found: the player is told where Veltrask looked and asked
  // whether to choose the folder; the picker then runs until a usable folder
  // is chosen (it is remembered) or the player cancels, opening after a
  // folder that will not do at that folder.
  FoundGame ByHand(const Findings& f) {
    if (dialogs_ == nullptr) {
      return Unasked(messages::NotFoundText(f), Question::kWhetherToPick, f);
    }
    if (dialogs_->AskYesNo(messages::WhetherToPickQuestion(f)) != Reply::kAccepted) return {};
    std::string start = f.picker_start;
    for (;;) {
      std::string chosen;
      if (dialogs_->PickFolder(start, f.picker_places, &chosen) != Reply::kAccepted) return {};
      locate::Lack lack;
      const std::string game = locate::UsableGameFolder(sources_.files->For(""), chosen, &lack);
      if (!game.empty()) {
        remember_error_ = locate::Remember(sources_, {"", game});
        return Found(LocatorStep::kPicked, {"", game}, "");
      }
      dialogs_->ShowMessage(messages::NotTheGameFolder(chosen, lack, f.home));
      start = chosen;
    }
  }

  LocatorSources& sources_;
  Dialogs* dialogs_;
  std::string shown_;  // the boxes a caller that cannot ask would have been shown
  std::string remember_error_;
};

// A Linux folder ("/...") is one of the disk (place ""); any other path is on
// the drives of the default prefix (Linux) or of the machine (Windows).
FoundGame FromGivenFolder(const std::string& dir, const LocatorSources& sources) {
  FoundGame game;
  if (sources.files == nullptr) return game;
  const PrefixFolder prefix = dir.rfind('/', 0) == 0 ? "" : sources.default_prefix;
  files::FileSystem& fs = sources.files->For(prefix);
  locate::Lack lack;
  const std::string folder = locate::UsableGameFolder(fs, dir, &lack);
  if (folder.empty()) {
    game.message = messages::GivenFolderMessage(
        dir, lack, prefix.empty() ? "" : sources.files->DiskFolder({prefix, dir}));
    return game;
  }
  game.found = true;
  game.given = true;
  game.place = {prefix, folder};
  game.fs = &fs;
  game.platforms_dir = game::PlatformsDirOf(folder);
  game.disk_folder = sources.files->DiskFolder(game.place);
  return game;
}

}  // namespace

FoundGame FindGame(const std::string& game_dir, LocatorSources& sources, Dialogs* dialogs) {
  if (!game_dir.empty()) return FromGivenFolder(game_dir, sources);
  return Finder(sources, dialogs).Run();
}

}  // namespace veltrask::apply
