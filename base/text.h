// Text helpers shared by the portable core: UTF-8 <-> UTF-16 conversion and the
// case folding that Windows-style names (registry keys, file names) compare by.
//
// Text inside the program is UTF-8; UTF-16 appears only at the edges that speak it
// (the Windows API, the registry's value data).
#pragma once

#include <string>
#include <string_view>

namespace veltrask {

// Converts UTF-8 to UTF-16. Bytes that are not valid UTF-8 become U+FFFD each.
std::u16string Utf8ToUtf16(const std::string& utf8);

// Converts UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
// Embedded zero units are kept as zero bytes.
std::string Utf16ToUtf8(const std::u16string& utf16);

// True when `text` is valid UTF-8 (it comes back unchanged from a round trip
// through UTF-16).
bool IsValidUtf8(const std::string& text);

// Folds a UTF-8 text for case-insensitive comparison: each capital letter of the
// Basic Multilingual Plane becomes its small letter as Wine's case table has it,
// which is how the wineserver compares registry key and value names (titlecase
// digraphs such as U+01C5 and U+0130 stay as they are). Letters beyond the BMP
// and all other text are unchanged.
std::string FoldCase(const std::string& utf8);

// True when the two UTF-8 texts are equal without regard to letter case.
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

// `text` as the start of a sentence: a small ASCII letter at its start becomes
// a capital; any other text is as it is. For the clauses that the program's
// messages build in lower case ("the folder does not exist").
std::string Capitalised(std::string text);

// `text` as a message or a terminal may show it: each control character
// (U+0000 to U+001F and U+007F as \xHH, U+0080 to U+009F as \uHHHH) and each
// byte that is no part of valid UTF-8 (as \xHH) is written as an escape, so
// that a name read from a file cannot clear the screen, move the cursor or
// set a terminal's title. Everything else is as it is, backslashes too (they
// are the separators of Windows paths): the text is for showing, not for
// reading back.
std::string Printable(const std::string& text);

// `text` without the UTF-8 byte-order mark (EF BB BF) that an editor on
// Windows may put at its start; `text` itself when it has none.
std::string_view WithoutByteOrderMark(std::string_view text);

}  // namespace veltrask
