// Why a file or folder of the player's could not be read or reached, as data:
// the readers of the player's files (the settings file, a prefix's registry,
// the launchers' files) tell it so, and the messages say it in words.
#pragma once

#include <cstdint>
#include <string>

#include "base/path.h"

namespace veltrask {

// What is missing on the way to a path that is not there.
struct MissingOnTheWay {
  enum class Why {
    kNone,        // the path is there
    kNotMounted,  // `folder` would be a drive's mount point, and is not there
    kMissing,     // `folder`, the first folder on the way that is not there
    kUnreadable,  // `folder` could not be looked at: `reason`
  };
  Why why = Why::kNone;
  std::string folder;
  std::string reason;  // kMissing, kUnreadable: the system's text

  bool there() const { return why == Why::kNone; }
};

// A file or folder that was there but could not be read.
struct ReadProblem {
  enum class Why {
    kSystem,            // the system refused or failed: `reason` is its text
    kNotRegular,        // no regular file: `kind` says what it is
    kTooLarge,          // larger than `bound` bytes, passed over
    kPathTooLong,       // a path in it is longer than the system takes (`bound` bytes)
    kHoldsNul,          // a text that holds a NUL byte: no settings file Veltrask wrote
    kNotARegistryFile,  // no Wine registry file
    kLibraryMissing,    // a library folder that `listed_in` lists is not there (`missing`)
  };
  Why why = Why::kSystem;
  std::string path;
  std::string reason;
  FileKind kind = FileKind::kOther;
  std::uint64_t bound = 0;
  std::string listed_in;
  MissingOnTheWay missing;

  // The problem as one text that tells two problems apart, for keeping each once.
  std::string Key() const {
    return std::to_string(static_cast<int>(why)) + '\0' + path + '\0' + reason + '\0' +
           std::to_string(static_cast<int>(kind)) + '\0' + std::to_string(bound) + '\0' +
           listed_in + '\0' + missing.folder + '\0' + missing.reason + '\0' +
           std::to_string(static_cast<int>(missing.why));
  }
};

}  // namespace veltrask
