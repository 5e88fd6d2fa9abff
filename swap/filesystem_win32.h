// FileSystem over the wide Win32 file functions.
#pragma once

#include <string>
#include <vector>

#include "swap/filesystem.h"

namespace veltrask::swap {

class Win32FileSystem : public FileSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;

  // CopyFileExW into "<destination>.veltrask-<n>.tmp" (created new, never over a
  // file that is there), flushed, then moved over the destination with
  // MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
  // Errors map as: file, path, name, drive and network path not found are
  // kNotFound; access denied and write-protected media kAccessDenied (Wine
  // gives access denied for a read-only mount too); sharing and lock
  // violations and a mapped file kInUse, and so is a move that is refused
  // because another handle holds the destination open (Windows and Wine call
  // that access denied); disk full kNoSpace; others kOther. The reason is the
  // system's text (FormatMessageW) for the code.
  FsResult CopyFile(const std::string& source, const std::string& destination) override;

  // Names compare as Windows compares file names, without regard to case (a
  // name that differs from CopyFile's only in case is the same name to the
  // system, and takes CopyFile's place all the same). Folders and reparse
  // points (links) are left alone. A leftover marked read-only (CopyFileExW
  // carries a read-only source's attribute over) loses the mark and is removed.
  void RemoveLeftoverCopies(const std::string& folder,
                            const std::vector<std::string>& destinations) override;

  // FileSize: GetFileAttributesExW; a folder is kNotFound. SameBytes opens both
  // files for reading while letting others read, write and delete them (a
  // running game may hold one open), compares GetFileSizeEx, then reads both in
  // chunks of 1 MiB. Errors map as CopyFile's.
  FsResult FileSize(const std::string& path, std::uint64_t* size) override;
  FsResult SameBytes(const std::string& a, const std::string& b, bool* same) override;
  // CreateFileW(CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE): the file goes when its
  // handle closes, also when the process is killed. Errors map as CopyFile's.
  FsResult ProbeWrite(const std::string& destination) override;

  // The virtualized folders are the known folders ProgramFiles, ProgramFilesX86,
  // ProgramData and Windows, and the native Program Files of 64-bit Windows,
  // which a 32-bit process cannot get as a known folder (ProgramFilesX64) and
  // finds in the environment variable ProgramW6432 that WOW64 sets for it.
  // Paths compare without regard to case, whole components only, after short
  // (8.3) names of an existing folder are made long. The VirtualStore is under
  // the known folder LocalAppData.
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override;
};

}  // namespace veltrask::swap
