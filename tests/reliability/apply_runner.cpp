// A test-only program that runs the apply road once, on the platform's real
// registry and file system, with no window: the option given on its command
// line is the selected one, and the road's message is printed.
//
//   apply_runner OPTION      OPTION: 1 to 6 (Option1 ... Option6), or 0 for none
//
// Linux: the registry files and the drives of the Wine prefix in $WINEPREFIX
// (else ~/.wine), as the Linux tool reads them. Windows: the registry and the
// files through the Win32 adapters, as veltrask.exe reads them. Only the
// registry is looked in (no remembered folder, no other place), and a question
// is not asked: the road says what it would have asked. Exit status 0 once
// the road has written or handed the job on (where the window would end), 1
// when it found no folder, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apply/apply_road.h"

#ifdef _WIN32
#include "locate/places_win32.h"
#else
#include "base/system_posix.h"
#include "locate/places_wine.h"
#endif

int main(int argc, char** argv) {
  const std::string option = argc == 2 ? argv[1] : "";
  if (option.size() != 1 || option[0] < '0' || option[0] > '6') {
    std::fputs("usage: apply_runner OPTION (0 for none, 1 to 6)\n", stderr);
    return 2;
  }
  veltrask::apply::ApplyRequest request;
  if (option[0] != '0') request.selection[static_cast<size_t>(option[0] - '1')] = true;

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
  const veltrask::apply::ApplyOutcome outcome = veltrask::apply::RunApplyRoad(
      request, sources, /*dialogs=*/nullptr, veltrask::apply::NoElevation::Instance());
  // The message ends in a line of its own, so the reader knows where it ends.
  if (!outcome.message.empty()) {
    std::fputs(outcome.message.c_str(), stdout);
    std::fputs("\n--\n", stdout);
    std::fflush(stdout);
  }
  return outcome.end != veltrask::apply::ApplyOutcome::End::kNotFound ? 0 : 1;
}
