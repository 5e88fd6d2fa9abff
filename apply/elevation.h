// Asking for administrator rights only when the game's folder needs them.
//
// Veltrask starts with the rights of the player. When the platforms folder
// refuses it the right to write and the process is not elevated, the apply
// command may offer to start the same program again as administrator, with
// the arguments that apply the same scene in the same folder. Abstract so that
// the command is the same code on every platform and tests can stand in.
#pragma once

#include <string>
#include <vector>

namespace veltrask::apply {

struct RestartResult {
  bool started = false;
  std::string reason;  // not started: the system's own text for why
};

class Elevation {
 public:
  virtual ~Elevation() = default;

  // True when this run may offer the restart: the process is not elevated, and
  // it was not itself started by such a restart (an elevated run, or one that
  // a restart started whatever its rights, never asks, so nothing can loop).
  virtual bool MayAsk() = 0;

  // Starts this program again as administrator with `arguments`, each of which
  // arrives whole as one argument of the new process. Returns once the new
  // process has started, or could not be started (the user declined the
  // system's prompt, the system refused): then the reason.
  virtual RestartResult RestartElevated(const std::vector<std::string>& arguments) = 0;
};

// A platform without elevation (Linux): never asks, and cannot restart.
class NoElevation : public Elevation {
 public:
  bool MayAsk() override { return false; }
  RestartResult RestartElevated(const std::vector<std::string>&) override {
    return {false, "This system has no administrator restart."};
  }

  // One for everyone who has no other.
  static NoElevation& Instance();
};

// The arguments of a run that applies scene `entry` (0 for Option1 ...) in the
// game folder `install_dir` (the folder that holds FRONTEND), marked as started
// by the restart: "--apply <entry + 1> --game-dir <install_dir> --elevated", as
// the command line takes them (cli/command_line.h).
std::vector<std::string> RestartArguments(int entry, const std::string& install_dir);

// The command line that gives `arguments` back as they are to a program that
// splits its command line as CommandLineToArgvW and the C runtime do: each
// argument that is empty or holds a space, a tab, a line break or a quote is
// quoted; inside quotes a quote is written \" and the backslashes before a
// quote or the closing quote are doubled; all other backslashes are as they
// are. Arguments are separated by one space. Not for the program name (the
// first argument), which the system splits by other rules.
std::string WindowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace veltrask::apply
