// The file system the swap bench runs the core on: the platform's real one.
#pragma once

#include <memory>
#include <string>

#include "files/filesystem.h"

namespace veltrask::bench {

// The platform's FileSystem. `wine_prefix` is the Wine prefix whose drives the
// Windows paths lie on (the Linux build); the Windows build ignores it.
std::unique_ptr<files::FileSystem> MakeFileSystem(const std::string& wine_prefix);

}  // namespace veltrask::bench
