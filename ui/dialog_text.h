// What the window's dialogs do to fit a small screen and to open somewhere
// useful, the same on every platform; the dialogs (ui/dialogs_win32.h,
// ui/dialogs_qt.h) bring the measures and the file system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace veltrask::ui {

// `text` with `brk` inserted into each run of characters without a blank (a
// path, mostly) that is wider than `max_width`, so that no piece of it is
// wider, where the run allows: after the last path separator ('\\' or '/')
// with which the piece still fits, else (a name wider than the whole line)
// after the last character that fits; a piece always holds at least one
// character. `width` measures a piece of a run, in the unit of `max_width`.
// Runs that fit, blanks and line breaks stay as they are; the pieces break
// between whole UTF-8 characters.
std::string BreakLongRuns(const std::string& text, int max_width,
                          const std::function<int(std::string_view)>& width,
                          std::string_view brk);

// `text` with `brk` after every path separator that has more of the run
// after it: a break opportunity for a toolkit that wraps lines itself.
std::string BreakAfterSeparators(const std::string& text, std::string_view brk);

// Where the folder picker opens for `start` (locate::Dialogs::PickFolder):
// `start` when `exists` says it is a folder, else the nearest folder above it
// that is, else `fallback` (the system drive's root, the home folder). Both
// separators count; a drive's root ("C:\\") and "/" are the top.
std::string PickerStartFolder(const std::string& start,
                              const std::function<bool(const std::string&)>& exists,
                              const std::string& fallback);

}  // namespace veltrask::ui
