// The temporary copies that FileSystem::CopyFile makes beside a destination,
// and how what a killed run left of them is told by its name.
//
// Every adapter names the n-th temporary copy of a destination
// "<destination>.veltrask-<n>.tmp" (n = 1, 2, ..., up to kMaxTempAttempts; the
// first name that is free), so that a leftover can be told from every other
// file in the folder.
#pragma once

#include <string>
#include <vector>

namespace veltrask::swap {

// How many names CopyFile tries before it gives up (each taken by some file).
constexpr int kMaxTempAttempts = 1000;

// The name of the n-th temporary copy of `destination` (a path or a file name).
std::string TempCopyName(const std::string& destination, int n);

// How a file system compares the names in a folder.
enum class NameCase {
  // Names are told apart by case (Linux): the destination part compares
  // without regard to case, as the names on disk may differ in case from the
  // names the swap gives, but ".veltrask-<digits>.tmp" must be exact, as
  // CopyFile writes it; "x.VELTRASK-1.TMP" is another name.
  kSuffixExact,
  // Names that differ only in case are the same name (Windows): the whole
  // name compares without regard to case.
  kIgnored,
};

// True when the file name `name` is "<d>.veltrask-<digits>.tmp" (one or more
// ASCII digits) for one of the names d in `destinations`, compared as
// `name_case` says (FoldCase). A name that is not UTF-8 is never one.
bool IsLeftoverCopy(const std::string& name, const std::vector<std::string>& destinations,
                    NameCase name_case);

}  // namespace veltrask::swap
