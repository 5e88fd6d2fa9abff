#include "cli/parse.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/options.h"
#include "base/text.h"
#include "game/game.h"

namespace veltrask::cli {
namespace {

using game::kSceneCount;
using game::kScenes;
using game::SceneEntry;

constexpr const char* kProgram = "veltrask";

// Catalogue entry `index`, 0 to kSceneCount - 1.
const SceneEntry& Scene(int index) { return kScenes[static_cast<size_t>(index)]; }

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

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
  static constexpr const char* kFlags[] = {options::kHelp,    options::kVersion,
                                           options::kList,    options::kStatus,
                                           options::kRestore, options::kElevated,
                                           options::kQuiet,   options::kJson};
  static constexpr const char* kValued[] = {options::kApply, options::kGameDir, options::kPrefix};
  const auto known = [with_prefix](const std::string& name, const char* const* begin,
                                   const char* const* end) {
    for (const char* const* n = begin; n != end; ++n) {
      if (name == *n) return with_prefix || name != options::kPrefix;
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
    } else if (arg[1] == options::kHelpShort[1] || arg[1] == options::kQuietShort[1]) {
      name = arg[1] == options::kHelpShort[1] ? options::kHelp : options::kQuiet;
      rest = arg.substr(2);
    } else {
      read.others.push_back(arg);
      continue;
    }
    if (known(name, std::begin(kFlags), std::end(kFlags))) {
      const bool alone = value.empty() || value == "true" || value == "{}";
      read.options.push_back({name, !alone, alone ? "" : value});
      if (name == options::kHelp) read.help = true;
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

    if (name == options::kApply) {
      if (value.empty()) {
        fail(name + " needs an ENTRY: " + EntryNumbers() + ", or a caption (see " + options::kList +
             ")");
      } else if (const std::optional<int> entry = ParseEntry(value); !entry) {
        fail("unknown ENTRY \"" + value + "\": use " + EntryNumbers() + ", or a caption (see " +
             options::kList + ")");
      } else if (set_command(CommandKind::kApply, name)) {
        command.entry = *entry;
      }
    } else if (name == options::kGameDir) {
      if (value.empty()) {
        fail(name + " needs a folder: the game's folder or its " + game::PlatformsSubfolder());
      } else if (once()) {
        command.game_dir = value;
      }
    } else if (name == options::kPrefix) {
      if (value.empty()) {
        fail(name + " needs a folder: a Wine prefix");
      } else if (once()) {
        command.prefix = value;
      }
    } else if (option.has_value) {
      fail(name + " takes no value");
    } else if (name == options::kElevated) {
      if (once()) command.elevated = true;
    } else if (name == options::kQuiet) {
      if (once()) command.quiet = true;
    } else if (name == options::kJson) {
      if (once()) command.json = true;
    } else if (name == options::kRestore) {
      if (set_command(CommandKind::kApply, name)) command.entry = 0;
    } else {
      set_command(name == options::kVersion ? CommandKind::kVersion
                  : name == options::kList  ? CommandKind::kList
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

  if (error.empty() && command.json && command.kind != CommandKind::kList &&
      command.kind != CommandKind::kStatus && !command_option.empty()) {
    fail(std::string(options::kJson) + " goes with " + options::kList + " or " + options::kStatus +
         ", not with " + command_option);
  }
  if (error.empty() && command_option.empty()) {
    fail(std::string("no command: give ") + options::kList + ", " + options::kStatus + ", " +
         options::kApply + " ENTRY or " + options::kRestore);
  }
  if (!error.empty()) {
    parsed.status = kExitUsage;
    parsed.error = error;
    parsed.command = Command{};
  }
  return parsed;
}

namespace {

// A row of the usage: the option (with its argument) in a column of 16, its
// text beside it and on the lines below.
std::string Row(const char* option, const char* argument, std::vector<std::string> lines) {
  std::string name = option;
  if (*argument != '\0') name += std::string(" ") + argument;
  std::string row = "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ');
  for (size_t i = 0; i < lines.size(); ++i) {
    row += (i == 0 ? "" : std::string(18, ' ')) + lines[i] + "\n";
  }
  return row;
}

}  // namespace

std::string Usage(bool with_prefix) {
  // At most 79 characters a line: an 80-column console wraps none of them.
  std::string text =
      "Usage: veltrask COMMAND [OPTIONS]\n"
      "Started without arguments, Veltrask opens its window.\n"
      "\n"
      "Commands:\n";
  text += Row(options::kList, "",
              {"the six menu backgrounds: number, caption, scene file, and",
               "whether the scene file and its backup are in the game's", "folder"});
  text += Row(options::kStatus, "",
              {"the game's folder and how it was found, the backups, and",
               "which menu background is installed now"});
  text += Row(options::kApply, "ENTRY",
              {"installs menu background ENTRY as the window's Apply does:",
               "each scene file is backed up once, then ENTRY's backup is",
               std::string("copied over ") + game::kActiveSceneFile + ". ENTRY is " +
                   EntryNumbers() + " or the",
               "caption, in any case"});
  text += Row(options::kRestore, "",
              {std::string("installs the original menu background (") + options::kApply + " 1)"});
  text += Row(options::kHelp, "", {"this text"});
  text += Row(options::kVersion, "", {"the version"});
  text += "\nOptions:\n";
  text += Row(options::kGameDir, "DIR",
              {"the game's folder, or its " + game::PlatformsSubfolder() + " folder, in",
               "place of looking for the game"});
  if (with_prefix) {
    text += Row(options::kPrefix, "DIR",
                {"the Wine prefix whose registry and drives are read, in",
                 "place of $WINEPREFIX or ~/.wine"});
  }
  text += Row(options::kJson, "",
              {std::string("with ") + options::kList + " or " + options::kStatus +
                   ": the same as JSON, for scripts (its",
               "fields: docs/json.md beside the players' guide)"});
  text += Row((std::string(options::kQuietShort) + ", " + options::kQuiet).c_str(), "",
              {"nothing on standard output; errors still on standard",
               "error, and the exit status the same"});
  // Only the Windows build restarts itself as administrator.
  if (!with_prefix) {
    text += Row(options::kElevated, "",
                {"for the restart as administrator that Veltrask makes",
                 "itself after a refused write: that run never asks again"});
  }
  text += "\nEntries:\n";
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

}  // namespace veltrask::cli
