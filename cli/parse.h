// The command line's arguments, read GNU style, and its usage: what the
// parser makes of them (Command), the text of --help, and what is said of a
// command line that was not understood.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "files/filesystem.h"

namespace veltrask::cli {

// Exit statuses.
constexpr int kExitDone = 0;        // everything attempted succeeded
constexpr int kExitFailed = 1;      // a failure was reported
constexpr int kExitUsage = 2;       // the command line was not understood

enum class CommandKind { kWindow, kHelp, kVersion, kList, kStatus, kApply };

struct Command {
  CommandKind kind = CommandKind::kWindow;  // kWindow: no arguments at all
  int entry = -1;          // kApply: the catalogue index, 0 for entry 1 ... 5 for entry 6
  std::string game_dir;    // --game-dir as given; empty: the game is looked for
  std::string prefix;      // --prefix as given (Linux build); empty: the default prefix
  bool elevated = false;   // --elevated: this run was started as administrator by Veltrask
  bool quiet = false;      // --quiet (-q): nothing on standard output, errors as ever
  bool json = false;       // --json: --list and --status written as JSON (docs/json.md)
  // How long a command waits for another run's hold on the game's folder (not
  // from the command line; tests shorten it).
  std::chrono::milliseconds lock_patience = files::kLockPatience;
};

struct ParsedCommandLine {
  int status = kExitDone;  // kExitDone, or kExitUsage when not understood
  Command command;
  std::string error;       // kExitUsage: one line, "veltrask: ..."
};

// What the program prints and how it ends.
struct CommandOutput {
  int status = kExitDone;
  std::string out;  // for standard output; ends in a line break unless empty
  std::string err;  // for standard error; ends in a line break unless empty
};

// Parses the arguments after the program's name (UTF-8), GNU style.
// `with_prefix`: the build knows --prefix (Linux). Options take their value
// as the next argument or after '=' (--apply=2); a next argument in an
// option's form ("--list", "-x"; not "-5") or "--" is not a value, and a flag
// given "=true" is the flag given. No name is abbreviated; after "--" no
// argument is an option. ENTRY is 1 to 6 or a caption of the catalogue,
// without regard to case. Exactly one command; --help (-h) wins over
// everything, also over errors. Each option at most once; --restore is
// --apply 1. --quiet (-q) goes with every command; --json only with --list
// and --status. Of several errors the first in the arguments' order is told, an
// unknown option or an argument that no option takes only when the known
// options have none. No arguments: kWindow.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool with_prefix);

// The text of --help.
std::string Usage(bool with_prefix);

// The line that follows a command line's error.
constexpr const char* kTryHelp = "Try 'veltrask --help' for more information.";

// What standard error says when standard output could not be written, for the
// system's `reason` (the run's status is then kExitFailed): "veltrask: could
// not write the output: No space left on device".
std::string OutputFailedMessage(const std::string& reason);

// The output for a command line that was not understood, as command-line
// tools say it: the error line, then kTryHelp, on standard error (the usage
// itself only with --help); kExitUsage.
CommandOutput UsageError(const ParsedCommandLine& parsed);

}  // namespace veltrask::cli
