#include "bench/swap_bench.h"

#include "files/filesystem_win32.h"

namespace veltrask::bench {

std::unique_ptr<files::FileSystem> MakeFileSystem(const std::string&) {
  return std::make_unique<files::Win32FileSystem>();
}

}  // namespace veltrask::bench
