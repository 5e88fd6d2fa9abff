// What the player is told and asked on the way to the game's folder, composed
// from what the locator found (locate::Findings): the message of a search
// that found nothing, the questions (which place, whether to choose the
// folder), the lines of the chooser, what is said of a folder that is not the
// game's, and what the command line says where the window would have asked.
#pragma once

#include <string>
#include <vector>

#include "locate/game_locator.h"

namespace veltrask::messages {

// A line of the chooser, as data: where the folder came from ("Lutris, nfs")
// and the folder, on the disk, with the home as "~". The toolkits show
// Text(); a line that does not fit is shortened in the folder, never in where
// it came from.
struct ChoiceLine {
  static constexpr const char* kBetween = ": ";  // between the source and the folder
  std::string source;
  std::string folder;

  // "<source>: <folder>", or the folder alone where it has no source.
  std::string Text() const { return source.empty() ? folder : source + kBetween + folder; }
};

// The questions of the road, and what the command line says in place of
// each.
enum class Question {
  kNone,
  kWhichPlace,     // which of several usable folders (ChooseLine)
  kWhetherToPick,  // whether to choose the folder by hand (AskYesNo)
  kPickFolder,     // the folder picker
};

// The box that the registry's reader shows for a malformed key path.
std::string IncorrectFormat(const std::string& key_path);

// "Veltrask did not find the game's folder.", then a paragraph for each place
// looked in that gave nothing usable (the registry, the folder chosen before,
// the program's folders, the records of an install, the launchers), then "No
// file was changed."
std::string NotFoundText(const locate::Findings& findings);

// NotFoundText, then the question whether to choose the folder now.
std::string WhetherToPickQuestion(const locate::Findings& findings);

// The question above the chooser's lines (findings.choices): the remembered
// folder that is no longer usable, if that is why the player chooses, then
// which one to use.
std::string WhichPlaceQuestion(const locate::Findings& findings);

// The chooser's lines for findings.choices, in their order.
std::vector<ChoiceLine> ChoiceLines(const locate::Findings& findings);

// The question and the lines as one text, for a caller that cannot ask.
std::string WhichPlaceTold(const locate::Findings& findings);

// What is said of a folder chosen in the picker that is not the game's, and
// which folder to choose, its names with the separator of `chosen` (a folder
// of the Linux disk, "/...", or a Windows path); the home folder `home` as
// "~".
std::string NotTheGameFolder(const std::string& chosen, const locate::Lack& lack,
                             const std::string& home);

// A few words for the step that found the game, for --status: "the registry",
// "the folder chosen in an earlier run", ...
const char* FoundBy(locate::LocatorStep step);

// The shell a suggested command is typed into: sh on Linux, cmd on Windows.
enum class Shell { kSh, kCmd };

// The message of a game that the search did not find, for a caller that asks
// nothing: `told` (what the window would have shown or asked), then what the
// window would have asked (`unasked`) and which option answers it (--prefix
// with the prefixes to choose from, or --game-dir). The options suggested are
// quoted for `shell`, so that added to the command they work as they are:
// sh in single quotes ('\'' for a quote) where anything but letters, digits
// and _-./:,+@%= is in a path; cmd in double quotes (a run of backslashes at
// the end doubled, as the program reads its command line) where anything
// but letters, digits and _-.\:+@#$~ is. What a shell cannot quote (a % for
// cmd, a control character for either) is said under the line in plain words.
std::string NotAskedNotFoundMessage(const std::string& told, Question unasked,
                                    const std::vector<locate::Candidate>& choices,
                                    Shell shell);

// The message of a folder named by the caller (--game-dir, as `given`) that is
// not the game's folder; `lack` says why; `on_disk`: where `given` is on the
// disk, when that is another text (a folder on a Wine prefix's drive).
std::string GivenFolderMessage(const std::string& given, const locate::Lack& lack,
                               const std::string& on_disk = "");

}  // namespace veltrask::messages
