// The file operations the scene swap needs, on Windows-style paths.
//
// Paths are UTF-8 Windows paths ("C:\Games\X\FRONTEND\PLATFORMS\PlatformCrib.BIN").
// Each platform maps them onto its own files: Windows directly, Linux through
// the drives of a Wine prefix. Abstract so that tests can stand in for the disk.
#pragma once

#include <string>

namespace veltrask::swap {

// Why an operation failed, in the few kinds the user is told apart.
enum class FsError {
  kNone,
  kNotFound,      // the source, or a folder on a path, does not exist
  kAccessDenied,  // the system refused the write (rights, a read-only folder)
  kReadOnly,      // the destination file is marked read-only
  kInUse,         // another program holds the destination open
  kNoSpace,       // the disk is full
  kOther,
};

struct FsResult {
  FsError error = FsError::kNone;
  std::string reason;  // the system's own text for the failure, in UTF-8

  bool ok() const { return error == FsError::kNone; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when a file exists at path. False when there is none, when the name
  // belongs to a folder, when a folder on the way does not exist, and when the
  // test cannot be made.
  virtual bool FileExists(const std::string& path) = 0;

  // True when a folder exists at path (a trailing backslash is allowed); false
  // otherwise, as FileExists.
  virtual bool FolderExists(const std::string& path) = 0;

  // Copies the file at source to destination, replacing a destination file that
  // exists. The copy is atomic: the bytes go to a new temporary file beside the
  // destination, which is flushed to disk and then renamed over it, so after a
  // failure or a crash at any moment the destination is wholly as before or a
  // byte-for-byte copy of the source. A temporary file that could not be
  // finished is removed. The copy is a normal (writable) file.
  // Fails without touching the destination when the source does not exist, when
  // the destination is read-only or in use, or when its folder cannot be written.
  virtual FsResult CopyFile(const std::string& source, const std::string& destination) = 0;
};

}  // namespace veltrask::swap
