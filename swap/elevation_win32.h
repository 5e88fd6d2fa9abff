// Elevation on Windows: the process token's elevation, and the restart through
// the shell's "runas" verb, which raises the system's elevation prompt.
#pragma once

#include <string>
#include <vector>

#include "swap/elevation.h"

namespace veltrask::swap {

// Whether this process's token is elevated (TokenElevation). Wine gives every
// process an elevated token unless it was started with a limited one (the
// TokenLinkedToken of an elevated token).
bool ProcessIsElevated();

class Win32Elevation : public Elevation {
 public:
  // `restarted`: this run was started by RestartElevated (its command line
  // says so); it never asks.
  explicit Win32Elevation(bool restarted) : restarted_(restarted) {}

  // Not restarted, and not ProcessIsElevated().
  bool MayAsk() override;

  // ShellExecuteExW with the verb "runas" on this exe (GetModuleFileNameW),
  // the arguments as WindowsCommandLine writes them. Under Wine the verb is an
  // ordinary start, with the rights the caller has.
  RestartResult RestartElevated(const std::vector<std::string>& arguments) override;

 private:
  bool restarted_;
};

}  // namespace veltrask::swap
