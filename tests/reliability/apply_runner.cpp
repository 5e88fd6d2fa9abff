// A test-only program that runs the apply command once, on the platform's real
// registry and file system, with no window: the option given on its command
// line is the selected one, and each message the command shows is printed.
//
//   apply_runner OPTION      OPTION: 1 to 6 (Option1 ... Option6), or 0 for none
//
// Linux: the registry files and the drives of the Wine prefix in $WINEPREFIX
// (else ~/.wine), as the Linux tool reads them. Windows: the registry and the
// files through the Win32 adapters, as veltrask.exe reads them. Exit status 0
// once the command has ended the program, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "swap/apply_command.h"

#ifdef _WIN32
#include "registry/registry_win32.h"
#include "swap/filesystem_win32.h"
#else
#include "registry/registry_wine.h"
#include "swap/filesystem_wine.h"
#endif

namespace {

class ConsolePanel : public veltrask::swap::ApplyPanel {
 public:
  explicit ConsolePanel(int selected) : selected_(selected) {}

  std::string BufferCaption() override { return caption_; }
  void SetBufferCaption(const std::string& caption) override { caption_ = caption; }
  bool OptionSelected(int index) override { return index == selected_; }
  // Each message ends in a line of its own, so the reader knows where it ends.
  void ShowMessage(const std::string& text) override {
    std::fputs(text.c_str(), stdout);
    std::fputs("\n--\n", stdout);
    std::fflush(stdout);
  }
  // A console cannot ask: each question ends as the command line's would.
  veltrask::swap::Reply AskYesNo(const std::string&) override {
    return veltrask::swap::Reply::kNotAsked;
  }
  veltrask::swap::Reply PickFolder(const std::string&, std::string*) override {
    return veltrask::swap::Reply::kNotAsked;
  }
  veltrask::swap::Reply ChooseLine(const std::string&, const std::vector<std::string>&,
                                   int*) override {
    return veltrask::swap::Reply::kNotAsked;
  }
  void EndProgram() override { ended_ = true; }

  bool ended() const { return ended_; }

 private:
  int selected_;
  std::string caption_ = "hidden";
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

#ifdef _WIN32
  veltrask::registry::Win32Registry registry;
  veltrask::swap::Win32FileSystem fs;
#else
  const std::string prefix = veltrask::registry::DefaultWinePrefix();
  veltrask::registry::WineRegistry registry(prefix);
  veltrask::swap::WineFileSystem fs(prefix);
#endif
  veltrask::swap::RunApplyCommand(panel, registry, fs);
  return panel.ended() ? 0 : 1;
}
