// Entry point of the Linux tool. With arguments: the command line, which
// needs no display and no toolkit: this program links no Qt. Without
// arguments: the skinned window, which lives in a library of its own
// (window_qt.cpp), opened here only then, in this process.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/window_wine.h"
#include "base/system_posix.h"
#include "cli/command_line.h"
#include "locate/places_wine.h"
#include "messages/window.h"

namespace {

namespace cli = veltrask::cli;
namespace locate = veltrask::locate;

// A relative path, taken from the current folder as a shell user means it;
// ends without a trailing slash. A drive path ("C:\...") is left as it is.
std::string Absolute(const std::string& path) {
  const bool drive_path = path.size() >= 2 && path[1] == ':';
  if (path.empty() || drive_path) return path;
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  return ec ? path : veltrask::NormalisedFolder(absolute);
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
      sources.prefix_given = true;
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

// The folder of this program's file, ending in '/'; empty when it cannot be read.
std::string ProgramFolder() {
  std::error_code ec;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return "";
  return program.substr(0, program.rfind('/') + 1);
}

// Opens the window's library and runs the window. The library is in
// VELTRASK_WINDOW_DIR from the program's folder (installed, and in the
// tar.gz), else beside the program (the build tree). One that cannot be
// opened is told on standard error, each place tried and why, and the program
// ends with status 1.
int RunWindow(char* program) {
  const std::string folder = ProgramFolder();
  std::string why = folder.empty() ? "/proc/self/exe cannot be read\n" : "";
  void* library = nullptr;
  for (const std::string& dir : {folder + VELTRASK_WINDOW_DIR "/", folder}) {
    if (folder.empty() || library != nullptr) break;
    library = dlopen((dir + VELTRASK_WINDOW_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) why += std::string(dlerror()) + "\n";
  }
  if (library != nullptr) {
    const auto entry =
        reinterpret_cast<veltrask::app::WindowEntry>(dlsym(library, veltrask::app::kWindowEntry));
    if (entry != nullptr) return entry(program);
    why = std::string(dlerror()) + "\n";
  }
  std::fprintf(stderr, "%s\n%s", veltrask::messages::kWindowFailed, why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  return RunWindow(argv[0]);
}
