// FileSystem over the wide Win32 file functions.
#pragma once

#include "swap/filesystem.h"

namespace veltrask::swap {

class Win32FileSystem : public FileSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;

  // CopyFileExW into "<destination>.veltrask-<n>.tmp" (created new, never over a
  // file that is there), flushed, then moved over the destination with
  // MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
  FsResult CopyFile(const std::string& source, const std::string& destination) override;
};

}  // namespace veltrask::swap
