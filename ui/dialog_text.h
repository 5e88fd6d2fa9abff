// What the window's dialogs do to fit a small screen and to open somewhere
// useful, the same on every platform; the dialogs (ui/dialogs_win32.h,
// ui/dialogs_qt.h) bring the measures and the file system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "messages/not_found.h"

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
// after it, in each run of characters without a blank that is wider than
// `min_width` (as `width` measures it): a break opportunity for a toolkit
// that wraps lines itself. A narrower run ("(~/.wine)") moves to the next
// line whole, as a word does.
std::string BreakAfterSeparators(const std::string& text, std::string_view brk, int min_width,
                                 const std::function<int(std::string_view)>& width);

// A chooser's line (its Text(): "launcher, game: folder") shortened in the
// middle to fit `max_width`: where it came from and the folder's last part
// (its last name, with the separator before it) stay whole, `ellipsis` stands
// for what is left out, and the cut falls at separators: as many of the
// folder's first names as fit are kept, then as many more of its last.
// Where not even the start, the ellipsis and the last part fit, the line is
// the most of its start that fits, the ellipsis and as much of the last part's
// end as still fits. A line that fits is as it is. `width` measures a text in
// the unit of `max_width`; the cuts fall between whole UTF-8 characters.
std::string ShortenInMiddle(const messages::ChoiceLine& line, int max_width,
                            const std::function<int(std::string_view)>& width,
                            std::string_view ellipsis);

// Where the folder picker opens for `start` (apply::Dialogs::PickFolder):
// `start` when `exists` says it is a folder, else the nearest folder above it
// that is, else `fallback` (the system drive's root, the home folder). Both
// separators count; a drive's root ("C:\\") and "/" are the top.
std::string PickerStartFolder(const std::string& start,
                              const std::function<bool(const std::string&)>& exists,
                              const std::string& fallback);

}  // namespace veltrask::ui
