// UTF-8 <-> UTF-16 at the Windows API, the system's text for an error code,
// and the path of this program.
#pragma once

#include <string>

namespace veltrask {

// UTF-8 to the UTF-16 that the wide (W) functions take.
std::wstring Wide(const std::string& utf8);

// UTF-16 from a wide function back to UTF-8.
std::string Narrow(const std::wstring& wide);

// The system's own message for a Win32 error code (FormatMessageW), without the
// trailing line break; "Error <code>." when the system has none.
std::string SystemErrorText(unsigned long code);

// The full path of this program's exe (GetModuleFileNameW, however long, up to
// the 32,767 characters of a Windows path); empty on failure, with
// GetLastError set.
std::wstring ThisExePath();

}  // namespace veltrask
