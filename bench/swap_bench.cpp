// One swap on the real disk, as Apply does it: the backup phase, then the
// install phase with one scene selected, through the real core and the
// platform's real FileSystem. bench/run prepares the folder and times this
// program from outside (its start and end included, as for the `cp` baseline);
// the program also prints the time the two phases took inside it.
//
//   veltrask_bench_swap PLATFORMS_DIR OPTION [WINE_PREFIX]
//
// PLATFORMS_DIR is the Windows path of the platforms folder, with its final
// backslash; OPTION is the selected option button, 1 to 6; WINE_PREFIX (the
// Linux build) is the prefix whose drives that path lies on. Prints the
// microseconds both phases took. Exit status 0 when every copy succeeded,
// 1 when one failed (each failure is printed), 2 for a wrong command line.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/swap_bench.h"
#include "game/game.h"
#include "swap/scene_swap.h"

int main(int argc, char** argv) {
  namespace game = veltrask::game;
  namespace swap = veltrask::swap;
  const int option = argc >= 3 ? std::atoi(argv[2]) : 0;
  if (argc < 3 || argc > 4 || option < 1 || option > game::kSceneCount) {
    std::fprintf(stderr, "usage: %s PLATFORMS_DIR OPTION(1-6) [WINE_PREFIX]\n", argv[0]);
    return 2;
  }
  const std::string platforms_dir = argv[1];
  const auto fs = veltrask::bench::MakeFileSystem(argc == 4 ? argv[3] : "");

  swap::Selection selection{};
  selection[static_cast<size_t>(option - 1)] = true;
  swap::SwapReport report;
  const auto start = std::chrono::steady_clock::now();
  swap::RunBackupPhase(platforms_dir, *fs, report);
  swap::RunInstallPhase(platforms_dir, selection, *fs, report);
  const auto took = std::chrono::steady_clock::now() - start;

  for (const swap::SwapReport::Failure& f : report.failures) {
    std::fprintf(stderr, "%s -> %s: %s\n", f.source.c_str(), f.destination.c_str(),
                 f.result.reason.c_str());
  }
  if (report.install_refused) std::fprintf(stderr, "the install was refused\n");
  std::printf("%lld\n", static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  return report.all_copies_ok() && !report.install_refused ? 0 : 1;
}
