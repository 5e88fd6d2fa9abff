/*
 * Words the outcome of the search for the game's folder: what was looked at, why each place
 * failed, and what the player can do next. NotFoundText joins paragraphs built from the parts of a
 * Findings, and a paragraph function returns an empty text when its part has nothing to tell.
 * WhichPlaceQuestion and ChoiceLines present several candidates, and NotAskedNotFoundMessage turns
 * such candidates into options for a command line that asks nothing. The code only formats: the
 * searching is done before, and the findings are read, not changed.
 */
#include "messages/not_found.h"

#include <algorithm>

#include "base/options.h"
#include "base/path.h"
#include "base/text.h"
#include "game/game.h"
#include "messages/kinds.h"
#include "registry/registry.h"
#include "registry/wine_registry_file.h"

namespace veltrask::messages {
namespace {

using locate::Bounded;
using locate::Candidate;
using locate::Findings;
using locate::FoundLine;
using locate::Launcher;
using locate::MemoryFinding;
using locate::RecordLine;
using locate::RegistryFinding;
using locate::RegistryRead;

// The text ends without a period because RegistryParagraph may go on with the Wine prefix in which
// the key was read.
std::string WhereItIsRead() {
  return std::string("Veltrask reads it from the value \"") + game::kInstallDirValue +
         "\" of the key\n" + game::kGameKeyPath +
         "\n(or of the same key under HKEY_CURRENT_USER, or under \"Electronic Arts\" in place of "
         "\"EA GAMES\")";
}

// What a view of the registry that names no usable folder gave.
std::string RegistryReadText(const RegistryRead& read) {
  switch (read.result) {
    // kNamed shares the ending "was not found", but RegistryParagraph does not send it here: a
    // view that named a folder is told there, with what the folder lacks.
    case RegistryRead::Result::kNamed:
    case RegistryRead::Result::kNoValue:
      break;
    case RegistryRead::Result::kTooLong:
      return "The game's installation folder in the registry is too long: Veltrask reads "
             "at most " + std::to_string(registry::Registry::kBufferUnits - 1) + " characters.";
    case RegistryRead::Result::kUnreadable: {
      // The system's reason, then its number (which a text without one is already).
      const std::string reason = read.problem ? ReadProblemText(*read.problem) : read.reason;
      std::string text = "The game's installation folder could not be read from the registry:\n" +
                         reason;
      // rfind with position 0 looks only at the start of the text, so "Error 5" stays as it is,
      // while "Access denied" with status 5 becomes "Access denied (error 5)".
      if (reason.rfind("Error ", 0) != 0) text += " (error " + std::to_string(read.status) + ")";
      return text;
    }
    case RegistryRead::Result::kNotAFolder:
      return "The game's installation folder in the registry is not a full folder path:\n" +
             read.folder;
  }
  return "The game's installation folder was not found in the registry.";
}

// Takes one of two forms. Where the folder is no Wine prefix, one sentence says so and no view is
// told. Otherwise there is one entry for each view read, and after them, once, the key and value
// that were looked up.
std::string RegistryParagraph(const RegistryFinding& registry) {
  if (registry.not_a_prefix) {
    const bool named = registry.from_environment || registry.given;
    // A default ~/.wine that is not there is no fault: most setups have none.
    if (registry.no_folder && !named) return {};
    // The environment variable is tested before the option, so when both flags are set the text
    // names $WINEPREFIX. A folder that came from neither is introduced without a source.
    const std::string text = registry.from_environment ? "The folder that $WINEPREFIX names\n"
                             : registry.given ? std::string("The folder given with ") +
                                                    options::kPrefix + "\n"
                                              : "The folder\n";
    if (registry.no_folder) {
      return text + Printable(registry.prefix) + "\ndoes not exist: Veltrask reads the game's "
             "installation folder from the registry of a Wine prefix.";
    }
    return text + Printable(registry.prefix) + "\nis not a Wine prefix (no " +
           registry::kMachineRegistryFile + "): Veltrask reads the game's installation folder "
           "from the registry of a Wine prefix.";
  }
  // With no view read there is no result to explain, so the note on where the value is read is
  // left out too.
  if (registry.views.empty()) return {};
  std::string paragraph;
  for (const RegistryFinding::ViewRead& view : registry.views) {
    if (!paragraph.empty()) paragraph += "\n";
    if (view.read.result != RegistryRead::Result::kNamed) {
      paragraph += RegistryReadText(view.read);
      continue;
    }
    // An empty key counts as the installer's usual one. The key is shown in parentheses only when
    // the folder came from a different key, which the player could not tell from the closing note.
    const bool installers_key = view.key.empty() || view.key == game::kGameKeyPath;
    // A named folder is here only because it is unusable, so the sentence needs both halves: the
    // folder, then LackText after "but", as in "but it is a file, not a folder."
    paragraph += std::string("The game's installation folder in the registry") +
                 (view.other ? " (its 64-bit view)" : "") +
                 (installers_key ? std::string() : " (" + view.key + ")") + " is\n" +
                 WithDiskPath(Printable(view.read.folder), Printable(view.on_disk)) + "\nbut " +
                 Printable(LackText(view.lack)) + ".";
  }
  paragraph += "\n\n" + WhereItIsRead();
  if (!registry.prefix.empty()) {
    paragraph += registry.from_environment
                     ? "\nin the Wine prefix that $WINEPREFIX names, the only one read:\n"
                     : "\nin the Wine prefix\n";
    paragraph += Printable(registry.prefix);
  }
  return paragraph;
}

// The folder chosen in an earlier run that is no longer usable; empty when
// that is not so.
std::string RememberedProblem(const MemoryFinding& memory) {
  // The result is tested here as well as in MemoryParagraph's switch, because WhichPlaceQuestion
  // calls this for whatever the memory holds and relies on an empty text when there is no such
  // problem.
  if (memory.result != MemoryFinding::Result::kUnusable) return {};
  std::string text = "The folder chosen in an earlier run\n" +
                     WithDiskPath(Printable(memory.place.folder), Printable(memory.on_disk));
  if (!memory.place.prefix.empty()) {
    text += "\n(in the Wine prefix " + Printable(memory.place.prefix) + ")";
  }
  return text + "\nis no longer usable: " + Printable(LackText(memory.lack)) + ".";
}

std::string MemoryParagraph(const MemoryFinding& memory) {
  switch (memory.result) {
    case MemoryFinding::Result::kNone:
      return {};
    case MemoryFinding::Result::kUnreadable:
      // A finding of kUnreadable must come with problem set: it is dereferenced without a test,
      // whereas RegistryReadText falls back on a plain reason.
      return "The folder chosen in an earlier run could not be read:\n" +
             Printable(ReadProblemText(*memory.problem)) + ".";
    case MemoryFinding::Result::kOtherPrefix:
      return "The folder chosen in an earlier run\n" + Printable(memory.place.folder) +
             "\n(in the Wine prefix " + Printable(memory.place.prefix) +
             ")\nis not used: $WINEPREFIX names another prefix.";
    case MemoryFinding::Result::kUnusable:
      break;
  }
  return RememberedProblem(memory);
}

// "<launcher> (<note>)", or the launcher alone.
std::string FromWhere(const std::string& launcher, const std::string& note) {
  return launcher + (note.empty() ? "" : " (" + note + ")");
}

std::string RecordText(const RecordLine& line) {
  std::string from = line.launcher;
  if (!line.note.empty() || !line.recorded.empty()) {
    // The note and the recorded text share one pair of parentheses, with a comma only when both
    // are there: "(note, recorded)", or "(recorded)" when the note is empty.
    from += " (" + line.note + (line.note.empty() || line.recorded.empty() ? "" : ", ") +
            line.recorded + ")";
  }
  // Printable runs once over the joined line, so the launcher's name, the note and the folder are
  // all covered, whichever of them holds a control character.
  return Printable(from + ": " + line.disk_folder + ": " + LackText(line.lack));
}

std::string FoundLineText(const FoundLine& line) {
  // A line carries either a record or a prefix. When record is not set, prefix must be, since the
  // next statement dereferences it unchecked.
  if (line.record) return RecordText(*line.record);
  const locate::PrefixLine& prefix = *line.prefix;
  std::string text = FromWhere(prefix.candidate.launcher, prefix.candidate.note) + ": " +
                     prefix.candidate.prefix;
  // The lack belongs to the folder that the prefix names. A prefix that names none ends after its
  // own path, with no reason added.
  if (prefix.named) text += ": it names " + *prefix.named + ", but " + LackText(prefix.lack);
  return Printable(text);
}

// Each kept line on a line of its own (after a line break), then how many
// more there are.
template <class T, class Text>
std::string Told(const Bounded<T>& lines, Text text) {
  std::string told;
  for (const T& line : lines.kept) told += "\n" + text(line);
  // The lines not kept are only counted: two kept lines with more at 1500 give those two and then
  // "and 1,500 more."
  if (lines.more > 0) told += "\nand " + Counted(lines.more) + " more.";
  return told;
}

// `path` as written in a table of places ("~/.wine"), with the home folder
// `home` in full: the command line prints full paths (the window shows the
// home as "~" again).
std::string InHome(const std::string& path, const std::string& home) {
  if (path.rfind("~/", 0) != 0 || home.size() <= 1) return path;
  // substr(1) drops the tilde but keeps the slash after it, and the home loses its final
  // separators first, so "~/.wine" gives "/home/u/.wine" for a home of "/home/u" and of "/home/u/"
  // alike.
  return WithoutTrailingSeparators(home) + path.substr(1);
}

// "Wine (/home/u/.wine), Lutris, ... and umu": the launchers in the order searched.
std::string LauncherNames(const std::string& home) {
  std::vector<std::string> names;
  for (const Launcher& launcher : locate::kLaunchers) {
    std::string name = launcher.name;
    // The place is a C string, tested by its first character: it must not be null, and an empty
    // one leaves the launcher's name without parentheses.
    if (*launcher.where != '\0') name += " (" + InHome(launcher.where, home) + ")";
    names.push_back(std::move(name));
  }
  return NamesInSentence(names);
}

std::string ProgramFoldersParagraph(const std::vector<std::string>& folders) {
  if (folders.empty()) return {};
  std::string text = "Veltrask's own folder and the one above it:";
  for (const std::string& folder : folders) text += "\n" + Printable(folder);
  return text + "\nhold no game.";
}

std::string RecordsParagraph(const Findings& f) {
  // The flag keeps "not searched" apart from "searched and nothing found": without it, a search
  // that was skipped would be told as one that found no record.
  if (!f.records_searched) return {};
  std::string text =
      f.records_prefix.empty()
          ? "The installed programs (their Uninstall entries) and the Start menu's shortcuts to " +
                std::string(game::kGameExe) + ":"
          : "The programs installed in the Wine prefix " + Printable(f.records_prefix) +
                " (their Uninstall entries):";
  if (f.records.count() == 0) {
    // In a prefix, the registry's paragraph and the launchers' say enough.
    return f.records_prefix.empty() ? text + "\nnone names the game." : std::string();
  }
  return text + "\n" + Counted(f.records.count()) + " found, none holds the game:" +
         Told(f.records, [&](const RecordLine& line) { return RecordText(line); });
}

std::string LaunchersParagraph(const Findings& f) {
  if (!f.launchers_searched) return {};
  std::string text = "The games that the launchers start, the Wine prefixes of " +
                     LauncherNames(f.home) + ", and the usual folders for a copied game:";
  if (f.launcher_lines.count() == 0) {
    text += "\nnone found.";
  } else {
    text += "\n" + Counted(f.launcher_lines.count()) + " found, none holds the game:" +
            Told(f.launcher_lines, [&](const FoundLine& line) { return FoundLineText(line); });
  }
  // Told whether or not any line was found, so that "none found" is not read as proof that there
  // was nothing: a file that could not be read may have named the game.
  if (f.unreadable.count() > 0) {
    text += "\nWhat could not be read:" + Told(f.unreadable, [&](const ReadProblem& problem) {
              return Printable(ReadProblemText(problem));
            });
  }
  return text;
}

}  // namespace

std::string IncorrectFormat(const std::string& key_path) {
  return "Incorrect Format:\n\n" + key_path;
}

std::string NotFoundText(const Findings& f) {
  std::string text = "Veltrask did not find the game's folder.";
  // The order of this list is the order in which the player reads the paragraphs. Each one brings
  // its own blank line in front, so an empty one is skipped without leaving a gap.
  for (const std::string& paragraph :
       {RegistryParagraph(f.registry), MemoryParagraph(f.memory),
        ProgramFoldersParagraph(f.program_folders), RecordsParagraph(f), LaunchersParagraph(f)}) {
    if (!paragraph.empty()) text += "\n\n" + paragraph;
  }
  return text + "\n\nNo file was changed.";
}

std::string WhetherToPickQuestion(const Findings& f) {
  return NotFoundText(f) + "\n\nDo you want to choose the game's folder now?";
}

std::string WhichPlaceQuestion(const Findings& f) {
  const std::string remembered = RememberedProblem(f.memory);
  if (f.choices.size() == 1) {
    return remembered + "\n\nVeltrask found the game in another place. Should it use that one?";
  }
  // One candidate without a prefix is enough to change the wording from "Wine prefix" to "place",
  // since a folder outside any prefix would make the first one untrue.
  const bool all_prefixes = std::all_of(f.choices.begin(), f.choices.end(),
                                        [](const Candidate& c) { return !c.place.prefix.empty(); });
  std::string question = remembered.empty() ? "" : remembered + "\n\n";
  question += all_prefixes ? "The game is in more than one Wine prefix. "
                           : "The game is in more than one place. ";
  return question + "Which one should Veltrask use?";
}

std::vector<ChoiceLine> ChoiceLines(const Findings& f) {
  std::vector<ChoiceLine> lines;
  for (const Candidate& c : f.choices) {
    std::string source = c.launcher;
    if (!c.note.empty()) source += ", " + c.note;
    // The path on the disk is preferred, and the folder as the game's place records it stands in
    // when no disk path is known. The test on the prefix below is made against whichever was
    // taken.
    const std::string& folder = c.disk_folder.empty() ? c.place.folder : c.disk_folder;
    // The prefix the game was found in, where its folder does not show it.
    const std::string prefix = WithoutTrailingSeparators(c.place.prefix);
    // The added "/" makes the comparison stop at a whole folder name: with prefix /p/one,
    // "/p/one/drive_c/Game" shows its prefix already, but "/p/one2/Game" does not and gets the
    // note. The final separators are removed before, as "/p/one//" would match nothing.
    if (!prefix.empty() && folder.rfind(prefix + "/", 0) != 0) {
      source += " (Wine prefix " + prefix + ")";
    }
    lines.push_back({Printable(source), Printable(folder)});
  }
  return lines;
}

std::string WhichPlaceTold(const Findings& f) {
  std::string told = WhichPlaceQuestion(f);
  for (const ChoiceLine& line : ChoiceLines(f)) told += "\n" + line.Text();
  return told;
}

std::string NotTheGameFolder(const std::string& chosen, const locate::Lack& lack,
                             const std::string& home) {
  // The folders named in the form the chosen one has: a folder of the Linux
  // disk with '/', a Windows path with '\'.
  const char separator = chosen.rfind('/', 0) == 0 ? '/' : '\\';
  const std::string platforms = game::PlatformsSubfolder(separator);
  // LackText is worded as the end of a sentence and stands here as one of its own, hence
  // Capitalised. TildeInText comes last, over the finished text, so that the home folder is
  // shortened in the lack's paths as well as in the chosen one.
  return TildeInText("This is not the game's folder:\n" + Printable(chosen) + "\n\n" +
                         Capitalised(Printable(LackText(lack))) + ".\n\nChoose the folder that "
                         "holds " + platforms + separator + game::kActiveSceneFile +
                         ", or that " + platforms + " folder itself.",
                     home);
}

const char* FoundBy(locate::LocatorStep step) {
  using locate::LocatorStep;
  // The phrases are nouns, to be fitted into a caller's sentence. The switch has no default, so a
  // compiler that warns about unhandled enumerators will point here when a step is added; the
  // empty text after it only covers a value outside the list.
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
    case LocatorStep::kCopiedFolder:
      return "the one copy of the game in the usual folders, which no record names";
    case LocatorStep::kChosenPrefix:
      return "the prefix chosen among several";
    case LocatorStep::kPicked:
      return "the folder chosen in the folder picker";
  }
  return "";
}

namespace {

std::string GameDirAnswer() {
  return std::string("The command line asks nothing: name the game's folder with ") +
         options::kGameDir + " DIR (the game's folder or its " + game::PlatformsSubfolder() +
         " folder).";
}

}  // namespace

namespace {

// Whether `text` reaches a command line as it is: a byte that Printable shows
// as an escape (a control character) cannot be typed into one.
bool Typable(const std::string& text) { return Printable(text) == text; }

// `word` as one argument of a command line of `shell`, quoted where it needs
// it; `*said` gets what the shell cannot quote, in plain words, where that is
// so (empty otherwise).
std::string ShellWord(const std::string& word, Shell shell, std::string* said) {
  // The word is returned unquoted, since no quoting would make it usable; *said explains why, and
  // the caller prints that under the line.
  if (!Typable(word)) {
    *said = "its name holds control characters, which no command line carries: choose the "
            "folder in the window";
    return Printable(word);
  }
  if (shell == Shell::kSh) {
    // An empty word must be quoted or it would vanish as an argument. '~' is not in this list
    // because sh expands it at the start of a word; the list for cmd below does have it.
    const bool plain = !word.empty() && word.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./:,+@%=") ==
                           std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes in sh, so a quote in the word closes the string,
    // follows as \' and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  // cmd: inside double quotes every character is taken as it is but '%'
  // (and '"', which no Windows name holds); the program's own reading of its
  // command line takes backslashes before a quote as escapes, so those at the
  // end are doubled.
  if (word.find('%') != std::string::npos) {
    *said = "cmd reads each % in it as part of a variable's name, and has no quote for that: "
            "in a batch file, write each % twice";
  }
  // A backslash is plain here, unlike in sh. Comma and '=' are left out, though the list for sh
  // has them, because cmd treats them as separators between a batch file's arguments.
  const bool plain = !word.empty() && word.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.\\:+@#$~") ==
                         std::string::npos;
  if (plain) return word;
  size_t backslashes = 0;
  while (backslashes < word.size() && word[word.size() - 1 - backslashes] == '\\') ++backslashes;
  return "\"" + word + std::string(backslashes, '\\') + "\"";
}

// A folder as the command line takes it: without final separators, but a
// root's own.
std::string CommandFolder(const std::string& folder) { return WithoutTrailingSeparators(folder); }

}  // namespace

// What was already told comes first, then what the unasked question means for a command line. The
// choices and the shell matter only for kWhichPlace; the other cases all end with GameDirAnswer.
std::string NotAskedNotFoundMessage(const std::string& told, Question unasked,
                                    const std::vector<Candidate>& choices, Shell shell) {
  std::string text = told;
  switch (unasked) {
    case Question::kWhichPlace: {
      // A folder that a launcher's record points to lies in no prefix of
      // its own: --game-dir names it.
      const bool all_prefixes = std::all_of(choices.begin(), choices.end(), [](const Candidate& c) {
        return !c.place.prefix.empty();
      });
      text += std::string("\n\nThe window would ask here which one to use. The command line "
                          "asks nothing: add one of these to the command (for ") +
              (shell == Shell::kSh ? "sh" : "cmd") + "):";
      for (const Candidate& c : choices) {
        std::string said, more;
        std::string line;
        // When every choice has a prefix, the prefix option alone is given. Otherwise each line
        // names its folder, with the prefix in front where there is one: of two choices, one in a
        // prefix and one outside, the first gets both options and the second only the folder.
        if (all_prefixes || !c.place.prefix.empty()) {
          line = std::string(options::kPrefix) + " " +
                 ShellWord(CommandFolder(c.place.prefix), shell, &said);
        }
        if (!all_prefixes) {
          if (!line.empty()) line += " ";
          line += std::string(options::kGameDir) + " " +
                  ShellWord(CommandFolder(c.place.folder), shell, &more);
        }
        // Each choice has room for one note. The folder's note is shown only when the prefix has
        // none, so a line whose two paths have the same trouble does not explain it twice.
        if (said.empty()) said = more;
        text += "\n" + line + (said.empty() ? "" : "\n  (" + said + ")");
      }
      break;
    }
    case Question::kWhetherToPick:
    case Question::kPickFolder:
      text += "\n\nThe window would ask here whether to choose the game's folder. " +
              GameDirAnswer();
      break;
    case Question::kNone:
      // An empty told would leave the advice standing without saying what went wrong, so the plain
      // result is put in its place.
      if (text.empty()) text = "Veltrask did not find the game's folder.\n\nNo file was changed.";
      text += "\n\n" + GameDirAnswer();
      break;
  }
  return text;
}

std::string GivenFolderMessage(const std::string& given, const locate::Lack& lack,
                               const std::string& on_disk) {
  // The folder is repeated as it was given, with its path on the disk below where that is another
  // folder: a path on a Wine drive can look right while the drive leads somewhere unexpected.
  return std::string("The folder given with ") + options::kGameDir +
         " is not the game's folder:\n" + WithDiskPath(given, on_disk) + "\n\n" +
         Capitalised(LackText(lack)) + ".\n\nNo file was changed.";
}

}  // namespace veltrask::messages
