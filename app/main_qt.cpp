// Entry point of the Linux tool: the skinned window, and where it looks for the
// game (the Wine prefixes' registries and drives, the folder kept in the
// settings file).
#include <QApplication>

#include <string>

#include "swap/game_places_wine.h"
#include "ui/forms_qt.h"

int main(int, char** argv) {
  // The tool takes no command line: Qt sees only the program's name, so no
  // argument changes how it runs.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);

  const std::string home = veltrask::swap::HomeFolder();
  veltrask::swap::WinePlaces places;
  veltrask::swap::ConfigFileMemory memory(veltrask::swap::ConfigFilePath(home));
  veltrask::swap::LauncherPrefixes prefixes(home);
  veltrask::swap::LocatorSources sources = veltrask::swap::WineSources(places, memory, &prefixes);
  veltrask::ui::SkinWindow window(sources);
  window.show();
  return app.exec();
}
