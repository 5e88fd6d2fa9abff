// Entry point of the Linux tool. Without arguments: the skinned window, and
// where it looks for the game (the Wine prefixes' registries and drives, the
// folder kept in the settings file). With arguments: the command line, which
// needs no QApplication and so no display.
#include <QApplication>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/system_wine.h"
#include "cli/command_line.h"
#include "locate/places_wine.h"
#include "ui/forms_qt.h"

namespace {

namespace cli = veltrask::cli;
namespace locate = veltrask::locate;

// A relative path, taken from the current folder as a shell user means it;
// ends without a trailing slash. A drive path ("C:\...") is left as it is.
std::string Absolute(const std::string& path) {
  const bool drive_path = path.size() >= 2 && path[1] == ':';
  if (path.empty() || drive_path) return path;
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) return path;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

// The window's sources; with --prefix, that prefix's registry and drives alone.
class WinePlatform : public cli::CommandPlatform {
 public:
  WinePlatform()
      : home_(veltrask::HomeFolder()), memory_(locate::ConfigFilePath(home_)), prefixes_(home_) {}

  locate::LocatorSources Sources(const std::string& prefix) override {
    locate::LocatorSources sources = locate::WineSources(places_, memory_, &prefixes_);
    if (!prefix.empty()) {
      // That prefix's registry alone: no folder remembered, no launcher's prefix.
      sources.default_prefix = prefix;
      sources.prefix_from_environment = false;
      sources.memory = nullptr;
      sources.prefixes = nullptr;
    }
    return sources;
  }
  bool ReadsWinePrefixes() override { return true; }
  bool CanRestartAsAdministrator() override { return false; }

 private:
  std::string home_;
  locate::WinePlaces places_;
  locate::ConfigFileMemory memory_;
  locate::LauncherPrefixes prefixes_;
};

int RunCommandLine(const std::vector<std::string>& args) {
  const cli::ParsedCommandLine parsed = cli::ParseCommandLine(args, /*with_prefix=*/true);
  cli::CommandOutput output;
  if (parsed.status != cli::kExitDone) {
    output = cli::UsageError(parsed);
  } else {
    cli::Command command = parsed.command;
    command.game_dir = Absolute(command.game_dir);
    command.prefix = Absolute(command.prefix);
    WinePlatform platform;
    output = cli::RunCommand(command, platform);
  }
  // Output that could not be written (a full disk, a closed pipe) is a
  // failure, said on standard error where that can still be written.
  const int out_error = veltrask::WriteAll(STDOUT_FILENO, output.out);
  std::string err = output.err;
  if (out_error != 0) err += cli::OutputFailedMessage(veltrask::ErrnoText(out_error));
  veltrask::WriteAll(STDERR_FILENO, err);
  if (out_error != 0 && output.status == cli::kExitDone) output.status = cli::kExitFailed;
  return output.status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));

  // Qt sees only the program's name, so no argument changes how the window runs.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);

  const std::string home = veltrask::HomeFolder();
  veltrask::locate::WinePlaces places;
  veltrask::locate::ConfigFileMemory memory(veltrask::locate::ConfigFilePath(home));
  veltrask::locate::LauncherPrefixes prefixes(home);
  veltrask::locate::LocatorSources sources = veltrask::locate::WineSources(places, memory, &prefixes);
  veltrask::ui::SkinWindow window(sources);
  window.show();
  return app.exec();
}
