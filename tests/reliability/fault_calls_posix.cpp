// The C library's calls of fault_calls.h, taken over by this program: a call
// that an injected fault matches fails with its errno; every other goes on to
// the C library's own function, found once with dlsym(RTLD_NEXT).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "tests/reliability/fault_calls.h"

namespace veltrask::testing {
namespace {

// Makes chosen C library calls fail inside the test program. A ScopedFaults object loads its list
// into one state shared by the whole process, and its destructor empties that list. Each replaced
// function asks Any() first, then gives Injected() the kind of call and a path, and either fails
// with the errno it gets back or goes on to the real function. There is one list only, so a second
// ScopedFaults built while another lives replaces its faults and restarts the counts. Entry i of
// seen belongs to entry i of faults, and both change only under guard.
struct State {
  std::mutex guard;
  std::vector<InjectedFault> faults;
  std::vector<int> seen;  // matching calls per fault
  int failed = 0;
};

State& state() {
  static State* s = new State;  // lives past every static destructor
  return *s;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size check comes first because the subtraction is unsigned and would wrap for a shorter
  // text. An empty end matches every text.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The errno to fail the call with, or 0 to let it through.
int Injected(Call call, const std::string& path) {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.guard);
  for (size_t i = 0; i < s.faults.size(); ++i) {
    const InjectedFault& f = s.faults[i];
    if (f.call != call || !EndsWith(path, f.path_end)) continue;
    // n is how many matching calls came before this one. With skip 1 and times 1, call n=0 passes,
    // n=1 fails and n=2 passes again (2 >= 1 + 1); a negative times never runs out. A call failed
    // by an earlier fault is not counted for the later ones.
    const int n = s.seen[i]++;
    if (n < f.skip || (f.times >= 0 && n >= f.skip + f.times)) continue;
    ++s.failed;
    return f.error;
  }
  return 0;
}

// Spares the replaced functions the work of building a path while no fault is set. The lock is
// released on return, which Injected() needs, since it takes the same non-recursive mutex.
bool Any() {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.guard);
  return !s.faults.empty();
}

std::string PathOfFd(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no final zero, so the string is built from the returned length. For a file
  // without a name Linux adds " (deleted)" to the target, which a fault's path_end can match.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// RTLD_NEXT searches only the objects after this one, so it finds the C library's function; a
// plain lookup could return the replacement itself, which would then call itself without end.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Fails the call with `error` (returning `failed`) when it is not 0.
#define VELTRASK_FAIL_IF(error, failed) \
  do {                                  \
    if (const int e = (error); e != 0) { \
      errno = e;                        \
      return failed;                    \
    }                                   \
  } while (0)

}  // namespace

ScopedFaults::ScopedFaults(std::vector<InjectedFault> faults) {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.guard);
  // Sized before the move below, which may leave the parameter empty.
  s.seen.assign(faults.size(), 0);
  s.faults = std::move(faults);
  s.failed = 0;
}

ScopedFaults::~ScopedFaults() {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.guard);
  s.faults.clear();
  s.seen.clear();
}

int ScopedFaults::failed() const {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.guard);
  return s.failed;
}

}  // namespace veltrask::testing

using veltrask::testing::Any;
using veltrask::testing::Call;
using veltrask::testing::Injected;
using veltrask::testing::Next;
using veltrask::testing::PathOfFd;

extern "C" {

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kFsync, PathOfFd(fd)), -1);
  return real(fd);
}

struct dirent* readdir(DIR* dir) {
  static const auto real = Next<struct dirent* (*)(DIR*)>("readdir");
  // Null with errno set is how readdir tells an error from the end of a listing, where errno stays
  // as it was.
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kReaddir, PathOfFd(dirfd(dir))), nullptr);
  return real(dir);
}

int link(const char* from, const char* to) {
  static const auto real = Next<int (*)(const char*, const char*)>("link");
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kLink, to), -1);
  return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  // The name is matched as passed, without to_dir: a fault for "/b_CAR_LOT.BIN" does not match a
  // bare "b_CAR_LOT.BIN". link and linkat share one kind, so they also share a fault's count.
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kLink, to), -1);
  return real(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kRename, to), -1);
  return real(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static const auto real =
      Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kRename, to), -1);
  return real(from_dir, from, to_dir, to, flags);
}

int lstat(const char* path, struct stat* st) {
  static const auto real = Next<int (*)(const char*, struct stat*)>("lstat");
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kLstat, path), -1);
  return real(path, st);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  // Matched by descriptor number, not by path. The "fd:" prefix keeps numbers apart: "fd:17" does
  // not end with "fd:7".
  if (Any()) VELTRASK_FAIL_IF(Injected(Call::kWrite, "fd:" + std::to_string(fd)), -1);
  return real(fd, buffer, size);
}

}  // extern "C"
