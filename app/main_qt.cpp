// Entry point of the Linux tool. Without arguments: the skinned window, on the
// registry files and the drives of the Wine prefix the game runs in
// ($WINEPREFIX, else ~/.wine). With arguments: the command line, which needs
// no QApplication and so no display.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "registry/registry_wine.h"
#include "swap/command_line.h"
#include "swap/filesystem_wine.h"
#include "ui/forms_qt.h"

namespace {

namespace swap = veltrask::swap;

// The prefix of --prefix, else the one Wine itself would use.
class PrefixPlatform : public swap::CommandPlatform {
 public:
  explicit PrefixPlatform(const std::string& option) {
    std::string why;
    if (!option.empty()) {
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(option, ec);
      prefix_ = ec ? option : absolute.lexically_normal().string();
      while (prefix_.size() > 1 && prefix_.back() == '/') prefix_.pop_back();
      why = "--prefix";
    } else {
      prefix_ = veltrask::registry::DefaultWinePrefix();
      const char* env = std::getenv("WINEPREFIX");
      why = env && *env ? "$WINEPREFIX" : "the default";
    }
    line_ = "Wine prefix: " + prefix_ + " (" + why + ")";
    registry_ = std::make_unique<veltrask::registry::WineRegistry>(prefix_);
    fs_ = std::make_unique<swap::WineFileSystem>(prefix_);
  }

  veltrask::registry::RegistryAccess& Registry() override { return *registry_; }
  swap::FileSystem& Files() override { return *fs_; }
  bool ReadsWinePrefixes() override { return true; }
  std::string PrefixLine() override { return line_; }
  bool CanRestartAsAdministrator() override { return false; }

 private:
  std::string prefix_;
  std::string line_;
  std::unique_ptr<veltrask::registry::WineRegistry> registry_;
  std::unique_ptr<swap::WineFileSystem> fs_;
};

// --game-dir: a drive path ("C:\...") is on the prefix's drives; any other
// path is a folder of this system, a relative one taken from the current
// folder, as a shell user means it.
std::string LinuxFolderOf(const std::string& path) {
  const bool drive_path = path.size() >= 2 && path[1] == ':';
  if (path.empty() || drive_path || path[0] == '/') return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

int RunCommandLine(const std::vector<std::string>& args) {
  const swap::ParsedCommandLine parsed = swap::ParseCommandLine(args, /*with_prefix=*/true);
  swap::CommandOutput output;
  if (parsed.status != swap::kExitDone) {
    output = swap::UsageError(parsed, /*with_prefix=*/true);
  } else {
    swap::Command command = parsed.command;
    command.game_dir = LinuxFolderOf(command.game_dir);
    PrefixPlatform platform(command.prefix);
    output = swap::RunCommand(command, platform);
  }
  std::fputs(output.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(output.err.c_str(), stderr);
  // Output that could not be written (a full disk, a closed pipe) is a failure.
  if (std::ferror(stdout) && output.status == swap::kExitDone) output.status = swap::kExitFailed;
  return output.status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));

  // Qt sees only the program's name, so no argument changes how the window runs.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);

  const std::string prefix = veltrask::registry::DefaultWinePrefix();
  veltrask::registry::WineRegistry registry(prefix);
  veltrask::swap::WineFileSystem fs(prefix);
  veltrask::ui::SkinWindow window(registry, fs);
  window.show();
  return app.exec();
}
