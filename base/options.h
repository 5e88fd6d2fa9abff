// The command line's option names, in one place: the parser reads them, the
// restart as administrator passes them on, and the messages name them where
// they tell which option answers what the window would have asked.
#pragma once

namespace veltrask::options {

// Commands.
constexpr const char* kList = "--list";
constexpr const char* kStatus = "--status";
constexpr const char* kApply = "--apply";      // takes ENTRY
constexpr const char* kRestore = "--restore";  // --apply 1
constexpr const char* kHelp = "--help";
constexpr const char* kHelpShort = "-h";
constexpr const char* kVersion = "--version";

// Options.
constexpr const char* kGameDir = "--game-dir";  // takes DIR
constexpr const char* kPrefix = "--prefix";     // takes DIR (the Linux build)
constexpr const char* kElevated = "--elevated";  // the restart as administrator
constexpr const char* kQuiet = "--quiet";        // nothing on standard output
constexpr const char* kQuietShort = "-q";
constexpr const char* kJson = "--json";          // --list and --status as JSON

}  // namespace veltrask::options
