// New files for the copies and the write probe of the Win32 file system: a new
// file at the first free temporary name beside the destination
// (files/temp_copy.h).
#pragma once

#include <string>

#include "files/system_win32.h"

namespace veltrask::files {

// A new file made with CREATE_NEW at the first free TempCopyName(destination,
// n), with `access` and `flags` (its attributes and flags) and no sharing, so
// no other program can open, rename or remove it: a name that is taken, by a
// folder too, is passed over, and nothing at it is ever opened. The handle, or
// INVALID_HANDLE_VALUE with the system's code in *error (ERROR_FILE_EXISTS
// when every name was taken).
HANDLE CreateAtFirstFreeName(const std::string& destination, DWORD access, DWORD flags,
                             DWORD* error);

}  // namespace veltrask::files
