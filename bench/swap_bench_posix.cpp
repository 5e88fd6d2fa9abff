#include "bench/swap_bench.h"

#include "files/filesystem_linux.h"

namespace veltrask::bench {

std::unique_ptr<files::FileSystem> MakeFileSystem(const std::string& wine_prefix) {
  return std::make_unique<files::LinuxFileSystem>(wine_prefix);
}

}  // namespace veltrask::bench
