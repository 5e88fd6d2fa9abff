#include "cli/command_line.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "apply/apply_road.h"
#include "apply/messages.h"
#include "base/text.h"
#include "base/version.h"
#include "game/game.h"
#include "swap/scene_swap.h"

namespace veltrask::cli {
namespace {

using game::kActiveSceneFile;
using game::kGameKeyPath;
using game::kInstallDirValue;
using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;
using locate::LocatorSources;
using locate::LocatorStep;
using swap::FileSystem;
using swap::FileTest;
using swap::FsError;
using swap::FsResult;
using swap::Presence;

constexpr const char* kProgram = "veltrask";

// Catalogue entry `index`, 0 to kSceneCount - 1.
const SceneEntry& Scene(int index) { return kScenes[static_cast<size_t>(index)]; }

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

std::string WithLineBreak(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string EntryName(int index) {
  return std::to_string(index + 1) + " " + Scene(index).caption;
}

// "1 to 6": the numbers of the catalogue's entries.
std::string EntryNumbers() { return "1 to " + std::to_string(kSceneCount); }

// 1 to 6, or a caption without regard to case.
std::optional<int> ParseEntry(const std::string& text) {
  if (text.size() == 1 && text[0] >= '1' && text[0] < '1' + kSceneCount) return text[0] - '1';
  for (int i = 0; i < kSceneCount; ++i) {
    if (EqualsIgnoringCase(text, Scene(i).caption)) return i;
  }
  return std::nullopt;
}

// Where the default prefix came from.
std::string DefaultPrefixWhy(const Command& command, const LocatorSources& sources) {
  if (!command.prefix.empty()) return "--prefix";
  return sources.prefix_from_environment ? "$WINEPREFIX" : "the default";
}

// Where the game's platforms folder is, and how it was found.
struct FoundGame {
  bool found = false;
  std::string platforms_dir;       // found: ends in a separator
  FileSystem* fs = nullptr;        // found: the file system of its place
  std::string how;                 // found: how, for --status
  std::string prefix;              // found on a Wine prefix's drives: "<prefix> (<why>)"
  std::string message;             // not found: what the user is told; nothing was written
};

// Finds the platforms folder as the apply road does (apply::FindGame), with
// every question left unasked: the folder of --game-dir, else the game
// locator over the platform's sources. Where the locator would have asked,
// the message says what, and which option answers it, after what it would
// have shown.
FoundGame FindGame(const Command& command, CommandPlatform& platform) {
  LocatorSources sources = platform.Sources(command.prefix);
  apply::SilentFront front;
  const apply::FoundGame found = apply::FindGame(command.game_dir, sources, front);
  FoundGame game;
  if (!found.found) {
    game.message = front.shown + found.message;
    return game;
  }
  const locate::GameLocation& location = found.location;
  game.found = true;
  game.platforms_dir = found.platforms_dir;
  game.fs = location.fs;
  game.how = found.given ? "--game-dir" : locate::DescribeStep(location.step);
  if (!found.given &&
      (location.step == LocatorStep::kRegistry || location.step == LocatorStep::kRegistryOtherView)) {
    game.how += std::string(", the value \"") + kInstallDirValue + "\" of " + kGameKeyPath;
  }
  if (!location.prefix.empty()) {
    std::string why = location.launcher;
    if (why.empty() && (found.given || location.step != LocatorStep::kRemembered) &&
        location.prefix == sources.default_prefix) {
      why = DefaultPrefixWhy(command, sources);
    }
    game.prefix = location.prefix + (why.empty() ? "" : " (" + why + ")");
  }
  return game;
}

// The hold on the game's folder that --list and --status take for their
// looks (see RunCommand). False, with *message set, when another run held it
// all the time the command waited; true otherwise, with *lock null where the
// lock could not be asked for.
bool LockToLook(const Command& command, const FoundGame& location,
                std::unique_ptr<swap::FolderLock>* lock, std::string* message) {
  const FsResult locked =
      apply::LockWaiting(*location.fs, location.platforms_dir, command.lock_patience, lock);
  if (locked.error != FsError::kInUse) return true;
  *message = apply::FolderBusyMessage(location.platforms_dir);
  return false;
}

// What --list says of a scene file or (`backup`) a backup's name.
std::string PresenceWord(const FileTest& test, bool backup) {
  switch (test.presence) {
    case Presence::kPresent:
      if (test.regular()) return "present";
      if (backup) break;
      return "present (" + apply::WhatStands(test.kind, test.target) + ")";
    case Presence::kAbsent:
      return "absent";
    case Presence::kNotAFile:
      if (backup) break;
      return "not a file: " + apply::WhatStands(test.kind, test.target);
    case Presence::kUnknown:
      return "not known (" + test.failure.reason + ")";
  }
  return "not a backup Veltrask made: " + apply::WhatStands(test.kind, test.target);
}

// Pads to `width` bytes (the catalogue's texts are ASCII).
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

CommandOutput Failed(const std::string& message) {
  CommandOutput output;
  output.err = WithLineBreak(message);
  output.status = kExitFailed;
  return output;
}

CommandOutput ListCommand(const Command& command, CommandPlatform& platform) {
  FoundGame location = FindGame(command, platform);
  std::unique_ptr<swap::FolderLock> lock;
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
  const FoundGame location = FindGame(command, platform);
  if (!location.found) return Failed(location.message);
  std::unique_ptr<swap::FolderLock> lock;
  if (std::string busy; !LockToLook(command, location, &lock, &busy)) return Failed(busy);
  CommandOutput output;
  output.out = "Platforms folder: " + location.platforms_dir + "\n";
  output.out += "Found by: " + location.how + "\n";
  if (!location.prefix.empty()) output.out += "Wine prefix: " + location.prefix + "\n";
  std::string lines;
  if (!StatusLines(location.platforms_dir, *location.fs, &lines)) output.status = kExitFailed;
  output.out += lines;
  return output;
}

// The command line's elevation: where the window would offer the restart, it
// is said which console to use; the command line itself never restarts.
class CommandLineElevation : public apply::NoElevation {
 public:
  explicit CommandLineElevation(bool may_ask) : may_ask_(may_ask) {}
  bool MayAsk() override { return may_ask_; }

 private:
  bool may_ask_;
};

// A front that asks nothing and keeps the platforms folder it learns.
class CommandFront : public apply::SilentFront {
 public:
  void PlatformsFolderFound(const std::string& platforms_dir) override {
    platforms_dir_ = platforms_dir;
  }
  const std::string& platforms_dir() const { return platforms_dir_; }

 private:
  std::string platforms_dir_;
};

// The apply road with the command's entry, and no question asked. Done, it
// says what it installed and where, then the closing message.
CommandOutput ApplyCommand(const Command& command, CommandPlatform& platform) {
  apply::ApplyRequest request;
  request.selection[static_cast<size_t>(command.entry)] = true;
  request.game_dir = command.game_dir;
  request.lock_patience = command.lock_patience;
  // --elevated names the restart as administrator only where there is one.
  request.as_administrator = command.elevated && !platform.ReadsWinePrefixes();
  LocatorSources sources = platform.Sources(command.prefix);
  CommandFront front;
  // A run started as administrator by Veltrask itself never asks again.
  CommandLineElevation elevation(!command.elevated && platform.CanRestartAsAdministrator());
  const apply::ApplyOutcome outcome = apply::RunApplyRoad(request, sources, front, elevation);
  if (outcome.end == apply::ApplyOutcome::End::kNotFound) {
    return Failed(front.shown + outcome.message);
  }
  if (!outcome.done) return Failed(outcome.message);
  CommandOutput output;
  output.out = "Installed " + std::string(Scene(command.entry).caption) + " in " +
               front.platforms_dir() + ".\n" + WithLineBreak(outcome.message);
  return output;
}

// The arguments as the command line reads them, GNU style. "--" ends the
// options: every argument after it is one that no option takes. "--name" and
// "--name=value" are long options, "-c" a short one (a group "-hx" is -h,
// then "-x"), where the first character after the dashes is none of '-',
// '!', ' ' and '\n' and, for a short option, no digit ("-5" is an argument,
// as are "-", "---x" and "/x"). A flag takes no value: one given after '='
// is kept, "true", "{}" and nothing meaning the flag alone. A valued option
// takes the value after '=', else the next argument unless that is in an
// option's form or "--"; a "--" right after a valued option that took no
// value after '=' is its end and dropped.
struct ReadArguments {
  struct Given {
    std::string name;   // "--list": the option's long name ("--help" for -h)
    bool has_value;     // a flag: a value other than "true" after '='; a valued option: a value
    std::string value;
  };
  std::vector<Given> options;       // the known options, in the arguments' order
  std::vector<std::string> others;  // unknown options and arguments no option takes, in order
  bool help = false;                // --help or -h among the options
};

enum class ArgumentForm { kArgument, kEndOfOptions, kLong, kShort };

bool OptionStart(char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; }

ArgumentForm FormOf(const std::string& arg) {
  if (arg == "--") return ArgumentForm::kEndOfOptions;
  if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-' && OptionStart(arg[2])) {
    return ArgumentForm::kLong;
  }
  if (arg.size() > 1 && arg[0] == '-' && OptionStart(arg[1]) && !(arg[1] >= '0' && arg[1] <= '9')) {
    return ArgumentForm::kShort;
  }
  return ArgumentForm::kArgument;
}

ReadArguments ReadOptions(const std::vector<std::string>& args, bool with_prefix) {
  static constexpr const char* kFlags[] = {"--help", "--version", "--list", "--status",
                                           "--restore", "--elevated"};
  static constexpr const char* kValued[] = {"--apply", "--game-dir", "--prefix"};
  const auto known = [with_prefix](const std::string& name, const char* const* begin,
                                   const char* const* end) {
    for (const char* const* n = begin; n != end; ++n) {
      if (name == *n) return with_prefix || name != "--prefix";
    }
    return false;
  };
  ReadArguments read;
  std::vector<std::string> pending(args.rbegin(), args.rend());  // the next one at the back
  bool only_arguments = false;
  while (!pending.empty()) {
    const std::string arg = std::move(pending.back());
    pending.pop_back();
    const ArgumentForm form = only_arguments ? ArgumentForm::kArgument : FormOf(arg);
    if (form == ArgumentForm::kArgument || form == ArgumentForm::kEndOfOptions) {
      only_arguments = only_arguments || form == ArgumentForm::kEndOfOptions;
      read.others.push_back(arg);
      continue;
    }
    std::string name;
    std::string value;  // after '='
    std::string rest;   // of a short option's group
    if (form == ArgumentForm::kLong) {
      const size_t equals = arg.find('=');
      name = arg.substr(0, equals);
      if (equals != std::string::npos) value = arg.substr(equals + 1);
    } else if (arg[1] == 'h') {
      name = "--help";
      rest = arg.substr(2);
    } else {
      read.others.push_back(arg);
      continue;
    }
    if (known(name, std::begin(kFlags), std::end(kFlags))) {
      const bool alone = value.empty() || value == "true" || value == "{}";
      read.options.push_back({name, !alone, alone ? "" : value});
      if (name == "--help") read.help = true;
      if (!rest.empty()) pending.push_back("-" + rest);
    } else if (known(name, std::begin(kValued), std::end(kValued))) {
      if (!value.empty()) {
        read.options.push_back({name, true, value});
        continue;
      }
      ReadArguments::Given given{name, false, ""};
      if (!pending.empty() && FormOf(pending.back()) == ArgumentForm::kArgument) {
        given = {name, true, std::move(pending.back())};
        pending.pop_back();
      }
      if (!pending.empty() && pending.back() == "--") pending.pop_back();
      read.options.push_back(std::move(given));
    } else {
      read.others.push_back(arg);
    }
  }
  return read;
}

// "--name" of an argument in an option's form, without a value after '='.
std::string OptionName(const std::string& arg) {
  return StartsWith(arg, "--") ? arg.substr(0, arg.find('=')) : arg;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool with_prefix) {
  ParsedCommandLine parsed;
  if (args.empty()) return parsed;

  // The rules of this command line are checked over what was read, so that
  // the first broken one is told in these words and --help wins over all of
  // them.
  const ReadArguments read = ReadOptions(args, with_prefix);
  if (read.help) {
    parsed.command.kind = CommandKind::kHelp;
    return parsed;
  }

  std::string error;
  const auto fail = [&](const std::string& text) {
    if (error.empty()) error = std::string(kProgram) + ": " + text;
  };

  Command& command = parsed.command;
  std::string command_option;  // the option that gave the command
  const auto set_command = [&](CommandKind kind, const std::string& option) {
    if (!command_option.empty()) {
      fail(option == command_option ? option + " is given twice"
                                    : command_option + " and " + option + " cannot be combined");
      return false;
    }
    command_option = option;
    command.kind = kind;
    return true;
  };

  std::vector<std::string> seen;  // the options given so far
  for (const ReadArguments::Given& option : read.options) {
    const std::string& name = option.name;
    const std::string& value = option.value;
    const bool first = std::find(seen.begin(), seen.end(), name) == seen.end();
    seen.push_back(name);
    const auto once = [&] {
      if (!first) fail(name + " is given twice");
      return first;
    };

    if (name == "--apply") {
      if (value.empty()) {
        fail("--apply needs an ENTRY: " + EntryNumbers() + ", or a caption (see --list)");
      } else if (const std::optional<int> entry = ParseEntry(value); !entry) {
        fail("unknown ENTRY \"" + value + "\": use " + EntryNumbers() + ", or a caption (see --list)");
      } else if (set_command(CommandKind::kApply, name)) {
        command.entry = *entry;
      }
    } else if (name == "--game-dir") {
      if (value.empty()) {
        fail("--game-dir needs a folder: the game's folder or its " + game::PlatformsSubfolder());
      } else if (once()) {
        command.game_dir = value;
      }
    } else if (name == "--prefix") {
      if (value.empty()) {
        fail("--prefix needs a folder: a Wine prefix");
      } else if (once()) {
        command.prefix = value;
      }
    } else if (option.has_value) {
      fail(name + " takes no value");
    } else if (name == "--elevated") {
      if (once()) command.elevated = true;
    } else if (name == "--restore") {
      if (set_command(CommandKind::kApply, name)) command.entry = 0;
    } else {
      set_command(name == "--version" ? CommandKind::kVersion
                  : name == "--list"  ? CommandKind::kList
                                      : CommandKind::kStatus,
                  name);
    }
  }
  // What no option took, in order: an argument in an option's form is an
  // unknown option, any other one an argument that no option takes.
  for (const std::string& arg : read.others) {
    fail(StartsWith(arg, "-") ? "unknown option " + OptionName(arg)
                              : "unexpected argument \"" + arg + "\"");
  }

  if (error.empty() && command_option.empty()) {
    fail("no command: give --list, --status, --apply ENTRY or --restore");
  }
  if (!error.empty()) {
    parsed.status = kExitUsage;
    parsed.error = error;
    parsed.command = Command{};
  }
  return parsed;
}

std::string Usage(bool with_prefix) {
  // At most 79 characters a line: an 80-column console wraps none of them.
  std::string text =
      "Usage: veltrask COMMAND [OPTIONS]\n"
      "Started without arguments, Veltrask opens its window.\n"
      "\n"
      "Commands:\n"
      "  --list          the six menu backgrounds: number, caption, scene file, and\n"
      "                  whether the scene file and its backup are in the game's\n"
      "                  folder\n"
      "  --status        the game's folder and how it was found, the backups, and\n"
      "                  which menu background is installed now\n"
      "  --apply ENTRY   installs menu background ENTRY as the window's Apply does:\n"
      "                  each scene file is backed up once, then ENTRY's backup is\n"
      "                  copied over PlatformCrib.BIN. ENTRY is " + EntryNumbers() + " or the\n"
      "                  caption, in any case\n"
      "  --restore       installs the original menu background (--apply 1)\n"
      "  --help          this text\n"
      "  --version       the version\n"
      "\n"
      "Options:\n"
      "  --game-dir DIR  the game's folder, or its " + game::PlatformsSubfolder() + " folder, in\n"
      "                  place of looking for the game\n";
  if (with_prefix) {
    text +=
        "  --prefix DIR    the Wine prefix whose registry and drives are read, in\n"
        "                  place of $WINEPREFIX or ~/.wine\n";
  }
  text +=
      "  --elevated      for the restart as administrator that Veltrask makes\n"
      "                  itself after a refused write: that run never asks again\n"
      "\n"
      "Entries:\n";
  for (int i = 0; i < kSceneCount; ++i) {
    text += "  " + std::to_string(i + 1) + "  " + Scene(i).caption + "\n";
  }
  text +=
      "\n"
      "Nothing is asked: where the window would ask, Veltrask says which option\n"
      "answers.\n"
      "Exit status: 0 when everything succeeded, 1 when a failure was reported,\n"
      "2 when the command line was not understood.\n";
  return text;
}

std::string OutputFailedMessage(const std::string& reason) {
  return std::string(kProgram) + ": could not write the output: " + reason + "\n";
}

CommandOutput UsageError(const ParsedCommandLine& parsed) {
  CommandOutput output;
  output.status = kExitUsage;
  output.err = parsed.error + "\n" + kTryHelp + "\n";
  return output;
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
                apply::WhatStands(test.kind, test.target) + ", not a backup Veltrask made\n";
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
                ? " is " + apply::WhatStands(test.kind, test.target) + ", not a scene file"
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

CommandOutput RunCommand(const Command& command, CommandPlatform& platform) {
  CommandOutput output;
  switch (command.kind) {
    case CommandKind::kWindow:
    case CommandKind::kHelp:
      output.out = Usage(platform.ReadsWinePrefixes());
      return output;
    case CommandKind::kVersion:
      output.out = std::string("Veltrask ") + VELTRASK_VERSION_TEXT + "\n";
      return output;
    case CommandKind::kList:
      return ListCommand(command, platform);
    case CommandKind::kStatus:
      return StatusCommand(command, platform);
    case CommandKind::kApply:
      return ApplyCommand(command, platform);
  }
  return output;
}

}  // namespace veltrask::cli
