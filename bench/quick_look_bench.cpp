// The quick look into Wine prefixes' system.reg (locate::SystemRegMayNameGameKey)
// over the files named on the command line, one after the other, as the
// locator takes them: prints the paths of those that may name the game's key,
// one a line, as `grep -l` prints its matches.
//
//   veltrask_bench_quick_look FILE...
#include <cstdio>

#include "locate/places_wine.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (veltrask::locate::SystemRegMayNameGameKey(argv[i])) std::printf("%s\n", argv[i]);
  }
  return 0;
}
