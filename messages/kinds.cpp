/*
 * Turns what the program found out about files, folders and Wine prefixes into wording for its
 * messages. The functions share no state: each takes a kind, a number, a path or a result struct
 * and returns text, often a phrase that the caller builds into a sentence. ReadProblemText and
 * LackText choose by a reason code and leave parts of the wording to WhatStands, SizeText,
 * MissingOnTheWayText and UnreachableText.
 */
#include "messages/kinds.h"

#include "game/game.h"

namespace veltrask::messages {

using locate::Lack;
using locate::Unreachable;

std::string WhatStands(FileKind kind, FileKind target) {
  switch (kind) {
    case FileKind::kNothing:
    case FileKind::kRegular:
      return {};
    case FileKind::kLink:
      if (target == FileKind::kNothing) return "a symbolic link to nothing (its target is missing)";
      // A link to a regular file needs words of its own, since WhatStands returns an empty text
      // for that kind. For other targets the target's kind goes in as both arguments, so a link to
      // a folder reads "a symbolic link to a folder".
      return "a symbolic link to " + (target == FileKind::kRegular ? std::string("a file")
                                                                  : WhatStands(target, target));
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kFifo:
      return "a FIFO (named pipe)";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kOther:
      break;
  }
  return "a special file (a socket or the like)";
}

std::string WhatStands(FileKind kind) { return WhatStands(kind, kind); }

std::string SizeText(std::uint64_t bytes) {
  // The shifts drop the remainder, and the unit changes only at its full size: 1048575 bytes, one
  // short of 1 << 20, is "1023 KiB", and 1536 bytes is "1 KiB".
  if (bytes >= (std::uint64_t{1} << 20)) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string Counted(std::size_t n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the positions still to come valid after an insertion. For 391380,
  // at starts at 6 and a comma goes in at 3; then at is 3 and the loop ends, so no comma lands
  // before the first digit.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string MissingOnTheWayText(const MissingOnTheWay& missing) {
  switch (missing.why) {
    case MissingOnTheWay::Why::kNone:
      return {};
    case MissingOnTheWay::Why::kNotMounted:
      return missing.folder + " is not mounted";
    case MissingOnTheWay::Why::kMissing:
    case MissingOnTheWay::Why::kUnreadable:
      break;
  }
  return missing.folder + ": " + missing.reason;
}

std::string ReadProblemText(const ReadProblem& problem) {
  using Why = ReadProblem::Why;
  // Which fields count depends on the reason: bound is a file size for kTooLarge but a path length
  // for kPathTooLong, and reason is used only by kSystem, which leaves the switch for the last
  // line.
  switch (problem.why) {
    case Why::kSystem:
      break;
    case Why::kNotRegular:
      return problem.path + ": " + WhatStands(problem.kind) + ", not a regular file";
    case Why::kTooLarge:
      return problem.path + ": larger than " + SizeText(problem.bound) + ", passed over";
    case Why::kPathTooLong:
      return problem.path + ": a path in it is longer than the system takes (" +
             std::to_string(problem.bound) + " bytes), passed over";
    case Why::kHoldsNul:
      return problem.path + ": not a text file (it holds a NUL byte)";
    case Why::kNotARegistryFile:
      return problem.path + ": not a Wine registry file.";
    case Why::kLibraryMissing:
      return "Steam library " + problem.path + " (listed in " + problem.listed_in +
             "): " + MissingOnTheWayText(problem.missing);
  }
  return problem.path + ": " + problem.reason;
}

namespace {

std::string UnreachableText(const Unreachable& u) {
  // Built before the switch because three of the cases open with it; the text for a drive that
  // does not exist has another word order.
  const std::string drive = "drive " + std::string(1, u.drive) + ": of the Wine prefix " + u.prefix;
  switch (u.why) {
    case Unreachable::Why::kNone:
      return {};
    case Unreachable::Why::kNoDrive:
      return "the Wine prefix " + u.prefix + " has no drive " + std::string(1, u.drive) + ":";
    case Unreachable::Why::kDriveUnreadable:
      return drive + " could not be looked at: " + u.reason;
    case Unreachable::Why::kDriveTargetMissing:
      return drive + " points to " + u.target + ", which is not there";
    case Unreachable::Why::kDriveTargetUnreadable:
      return drive + " points to " + u.target + ", which could not be looked at: " + u.reason;
    case Unreachable::Why::kNotMounted:
      break;
  }
  return MissingOnTheWayText(u.missing);
}

}  // namespace

std::string LackText(const Lack& lack) {
  using game::kActiveSceneFile;
  switch (lack.why) {
    case Lack::Why::kNone:
      return {};
    case Lack::Why::kNoFolder:
      break;
    case Lack::Why::kFile:
      return "it is a file, not a folder";
    case Lack::Why::kNoPlatformsFolder:
      return "the folder " + lack.platforms + " does not exist";
    case Lack::Why::kNoActiveScene:
      return lack.platforms + " has no " + kActiveSceneFile;
    case Lack::Why::kActiveSceneNotAFile:
      // The file name is appended with no separator between, so lack.platforms has to end in one.
      return lack.platforms + kActiveSceneFile + " is not a regular file";
    case Lack::Why::kActiveSceneUnknown:
      return lack.platforms + kActiveSceneFile + " could not be looked at: " + lack.reason;
    case Lack::Why::kUnreachable:
      return UnreachableText(lack.unreachable);
  }
  return "the folder does not exist";
}

std::string WithDiskPath(const std::string& folder, const std::string& on_disk) {
  // The same folder with or without its final separator is one text.
  if (on_disk.empty() || SameFolderText(on_disk, folder)) return folder;
  return folder + "\nOn the disk: " + on_disk;
}

std::string HomeAsTilde(const std::string& folder, const std::string& home) {
  // A home of "/" is left alone, as it would match every absolute path. The character after the
  // home must be '/' or the end: with /home/u, "/home/u/games" becomes "~/games" while
  // "/home/user" stays whole. A home given with a final '/' would fail this test for the folders
  // in it.
  if (home.size() > 1 && folder.compare(0, home.size(), home) == 0 &&
      (folder.size() == home.size() || folder[home.size()] == '/')) {
    return "~" + folder.substr(home.size());
  }
  return folder;
}

std::string NamesInSentence(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name gets " and ", those between get a comma: with three names, i = 1 adds ", " and
    // i = 2 adds " and ". An empty list gives an empty text.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace veltrask::messages
