// Entry point of the Linux tool: the skinned window, on the registry files and
// the drives of the Wine prefix the game runs in ($WINEPREFIX, else ~/.wine).
#include <QApplication>

#include <string>

#include "registry/registry_wine.h"
#include "swap/filesystem_wine.h"
#include "ui/forms_qt.h"

int main(int, char** argv) {
  // The tool takes no command line: Qt sees only the program's name, so no
  // argument changes how it runs.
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
