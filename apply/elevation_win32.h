// Elevation on Windows: the process token's elevation, and the restart through
// the shell's "runas" verb, which raises the system's elevation prompt.
#pragma once

#include <string>
#include <vector>

#include "apply/elevation.h"

namespace veltrask::apply {

// Whether this process's token is elevated (TokenElevation). Wine gives every
// process an elevated token unless it was started with a limited one (the
// TokenLinkedToken of an elevated token).
bool ProcessIsElevated();

// The window's elevation. The window runs only when the exe is started
// without arguments, and the restart always passes some (it starts the
// command line's --apply, which never asks), so the window's run is never one
// that the restart started.
class Win32Elevation : public Elevation {
 public:
  // Not ProcessIsElevated().
  bool MayAsk() override;

  // ShellExecuteExW with the verb "runas" on this exe (GetModuleFileNameW),
  // the arguments as WindowsCommandLine writes them. Under Wine the verb is an
  // ordinary start, with the rights the caller has.
  RestartResult RestartElevated(const std::vector<std::string>& arguments) override;
};

}  // namespace veltrask::apply
