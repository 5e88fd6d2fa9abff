// Faults injected into the C library's calls that the Linux build makes on the
// disk, for tests of what the program does when the system fails it. A test
// program that links fault_calls_posix.cpp has its own fsync, readdir, link,
// linkat, rename, renameat2, lstat and write: each passes the call on to the C
// library (dlsym RTLD_NEXT), unless an injected fault matches it, and then
// fails it with the fault's errno and changes nothing. No strace, no
// LD_PRELOAD: the program's own symbols come first for every call it makes,
// from its own code and from the libraries it links statically.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace veltrask::testing {

enum class Call {
  kFsync,     // fsync(fd): the path is what fd is open on
  kReaddir,   // readdir(dir): the folder being read
  kLink,      // link(2) and linkat(2): the new name
  kRename,    // rename(2) and renameat2(2): the new name
  kLstat,     // lstat(2)
  kWrite,     // write(fd): the path is "fd:<fd>"
};

struct InjectedFault {
  InjectedFault(Call what, std::string end, int errno_value, int skipped = 0, int failing = -1)
      : call(what), path_end(std::move(end)), error(errno_value), skip(skipped), times(failing) {}

  Call call;
  // The call's path must end with this ("" matches every path). For a
  // descriptor, the path is the one /proc/self/fd gives: an unnamed file's
  // ends in " (deleted)".
  std::string path_end;
  int error;
  int skip;   // matching calls that pass before the first that fails
  int times;  // how many matching calls fail after those; -1: every one
};

// The faults in force while the object lives (one set at a time).
class ScopedFaults {
 public:
  explicit ScopedFaults(std::vector<InjectedFault> faults);
  ~ScopedFaults();
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;

  // How many calls failed by an injected fault so far.
  int failed() const;
};

}  // namespace veltrask::testing
