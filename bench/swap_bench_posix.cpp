#include "bench/swap_bench.h"

#include "swap/filesystem_posix.h"

namespace veltrask::bench {

std::unique_ptr<swap::FileSystem> MakeFileSystem(const std::string& wine_prefix) {
  return std::make_unique<swap::PosixFileSystem>(wine_prefix);
}

}  // namespace veltrask::bench
