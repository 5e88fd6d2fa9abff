// The temporary copies that FileSystem::CopyFile makes beside a destination,
// and how what a killed run left of them is told by its name.
//
// Every adapter names the n-th temporary copy of a destination
// "<destination>.veltrask-<n>.tmp" (n = 1, 2, ..., up to kMaxTempAttempts; the
// first name that is free), so that a leftover can be told from every other
// file in the folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace veltrask::files {

// How many names CopyFile tries before it gives up (each taken by some file).
constexpr int kMaxTempAttempts = 1000;

// The name of the n-th temporary copy of `destination` (a path or a file name).
std::string TempCopyName(const std::string& destination, int n);

// How one try at a temporary name went (AtFirstFreeTempName).
enum class NameTry {
  kMade,    // the new file is there, at this name
  kTaken,   // something stands at the name: the next one is tried
  kFailed,  // the system refused otherwise: no other name is tried
};

// Makes a new file at the first free TempCopyName(destination, n), n = 1, 2,
// ... up to kMaxTempAttempts, with `make`, which tries one name: what is at a
// taken name is never opened, written or removed, as `make` makes its file
// only where nothing is. The n of the name made; 0 when every name was taken
// or a try failed (`make` keeps why).
int AtFirstFreeTempName(const std::string& destination,
                        const std::function<NameTry(const std::string& name)>& make);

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

}  // namespace veltrask::files
