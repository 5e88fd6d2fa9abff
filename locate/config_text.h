// The text of the settings file that keeps the folder chosen by hand (Linux:
// ~/.config/veltrask/veltrask.conf), read back. Pure text in, data out.
//
// Lines "key=value":
//   folder=<the game's folder>
//   prefix=<the Wine prefix it lies in; absent for a folder of the disk>
// Lines end at '\n', and one '\r' before it is dropped (a file saved with
// Windows line ends); a UTF-8 byte-order mark at the start of the text (an
// editor on Windows may write one) is no part of its first line. Empty lines, lines starting with '#', lines without '='
// and other keys are passed over; of a key named twice the later line wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "locate/game_locator.h"

namespace veltrask::locate {

// The place that `text` holds: nullopt when it names no folder, and when the
// text holds a NUL byte: that is no settings file that Veltrask wrote, and a
// name read up to the NUL would be half a name (ReadProblem::Why::kHoldsNul).
std::optional<Place> ParseConfigText(std::string_view text);

// The settings file as ConfigFileMemory::Save writes it.
std::string ConfigText(const Place& place);

}  // namespace veltrask::locate
