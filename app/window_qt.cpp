// The Linux tool's window: the skinned window on Qt, and where it looks for
// the game (the Wine prefixes' registries and drives, the folder kept in the
// settings file). Built as a library of its own that the program
// (main_wine.cpp) opens only when it is started without arguments, so that
// the command line runs without Qt: this is the only file of the program that
// starts it.
#include <QApplication>

#include <string>

#include "app/window_wine.h"
#include "base/system_posix.h"
#include "locate/places_wine.h"
#include "ui/forms_qt.h"

int veltrask_window_main(char* program) {
  // Qt sees only the program's name, so no argument changes how the window runs.
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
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
