// What is said on the road around the swap: the folder that another run
// holds, the lock that could not be asked for, the question that offers the
// restart as administrator and what is said of that restart, and of a folder
// that could not be remembered.
#pragma once

#include <string>

namespace veltrask::messages {

// The message of a run that found another run working on `platforms_dir`
// (its lock held) and gave up waiting: nothing was changed.
std::string FolderBusyMessage(const std::string& platforms_dir);

// The message of a run that could not ask for the lock on `platforms_dir`, for
// the system's `reason`: nothing was changed.
std::string LockFailedMessage(const std::string& platforms_dir, const std::string& reason);

// The question that offers the restart for a refused write in `platforms_dir`.
std::string RestartQuestion(const std::string& platforms_dir);

// What the closing message adds when the restart could not start, for the
// system's `reason`.
std::string RestartFailedNote(const std::string& reason);

// What the closing message adds, for a caller that asks nothing, where the
// window would have offered the restart.
std::string RestartNotAskedNote();

// What the closing message adds when the folder chosen in this run could not
// be remembered, for the system's `reason`; empty for an empty reason.
std::string RememberFailedNote(const std::string& reason);

}  // namespace veltrask::messages
