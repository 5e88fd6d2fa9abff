/*
 * Backs the bench with a Win32FileSystem, which needs no prefix argument.
 */
#include "bench/swap_bench.h"

#include "swap/filesystem_win32.h"

namespace veltrask::bench {

std::unique_ptr<swap::FileSystem> MakeFileSystem(const std::string&) {
  return std::make_unique<swap::Win32FileSystem>();
}

}  // namespace veltrask::bench
