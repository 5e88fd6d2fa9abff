// A test-only program that runs the apply command once, on the platform's real
// registry and file system, with no window: the option given on its command
// line is the selected one, and each message the command shows is printed.
//
//   apply_runner OPTION      OPTION: 1 to 6 (Option1 ... Option6), or 0 for none
//
// Linux: the registry files and the drives of the Wine prefix in $WINEPREFIX
// (else ~/.wine), as the Linux tool reads them. Windows: the registry and the
// files through the Win32 adapters, as veltrask.exe reads them. Only the
// registry is looked in (no remembered folder, no other place), and a question
// is not asked: its text is printed as a message. Exit status 0
// once the command has ended the program, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apply/apply_command.h"

#ifdef _WIN32
#include "locate/places_win32.h"
#else
#include "base/system_wine.h"
#include "locate/places_wine.h"
#endif

namespace {

class ConsolePanel : public veltrask::apply::ApplyPanel {
 public:
  explicit ConsolePanel(int selected) : selected_(selected) {}

  void PlatformsFolderFound(const std::string&) override {}
  bool OptionSelected(int index) override { return index == selected_; }
  // Each message ends in a line of its own, so the reader knows where it ends.
  void ShowMessage(const std::string& text) override {
    std::fputs(text.c_str(), stdout);
    std::fputs("\n--\n", stdout);
    std::fflush(stdout);
  }
  // A console cannot ask: each question ends as the command line's would.
  veltrask::locate::Reply AskYesNo(const std::string&) override {
    return veltrask::locate::Reply::kNotAsked;
  }
  veltrask::locate::Reply PickFolder(const std::string&, const std::vector<std::string>&,
                                     std::string*) override {
    return veltrask::locate::Reply::kNotAsked;
  }
  veltrask::locate::Reply ChooseLine(const std::string&, const std::vector<std::string>&,
                                   int*) override {
    return veltrask::locate::Reply::kNotAsked;
  }
  void EndProgram() override { ended_ = true; }

  bool ended() const { return ended_; }

 private:
  int selected_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 2 ? argv[1] : "";
  if (option.size() != 1 || option[0] < '0' || option[0] > '6') {
    std::fputs("usage: apply_runner OPTION (0 for none, 1 to 6)\n", stderr);
    return 2;
  }
  ConsolePanel panel(option[0] - '1');

  veltrask::locate::LocatorSources sources;
#ifdef _WIN32
  veltrask::locate::Win32Places places;
#else
  veltrask::locate::WinePlaces places;
  sources.default_prefix = veltrask::DefaultWinePrefix();
  sources.prefix_from_environment = true;
#endif
  sources.registry = &places;
  sources.files = &places;
  veltrask::apply::RunApplyCommand(panel, sources);
  return panel.ended() ? 0 : 1;
}
