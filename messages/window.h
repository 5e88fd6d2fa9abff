// The window's own messages: what Apply says with no scene selected, the
// folder picker's title, and what is said when the window cannot open.
// (The captions and tooltips are the window's layout: ui/layout.)
#pragma once

namespace veltrask::messages {

// Shown when Apply is clicked with no scene selected; the window stays open.
constexpr const char* kSelectFirstMessage = "Please select a menu background first.";

// The folder picker's title.
constexpr const char* kPickFolderTitle = "Choose the game's folder";

// Said (in a box on Windows, on standard error on Linux) when the window
// cannot open, followed by the system's reason.
constexpr const char* kWindowFailed = "Veltrask could not open its window.";

}  // namespace veltrask::messages
