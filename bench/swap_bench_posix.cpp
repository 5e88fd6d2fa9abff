/*
 * Backs the bench with a WineFileSystem built on the caller's prefix, even empty.
 */
#include "bench/swap_bench.h"

#include "swap/filesystem_wine.h"

namespace veltrask::bench {

std::unique_ptr<swap::FileSystem> MakeFileSystem(const std::string& wine_prefix) {
  return std::make_unique<swap::WineFileSystem>(wine_prefix);
}

}  // namespace veltrask::bench
