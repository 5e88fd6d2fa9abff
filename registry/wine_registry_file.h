// WINE REGISTRY FILE: the text of a Wine prefix's system.reg or user.reg, read
// back into keys and values the way the wineserver loads it at start-up.
//
// Pure text in, data out: no I/O, no platform header. Any input is safe to pass
// (the parser never recurses and never asserts on what it reads).
//
// What the wineserver's loader does, and so what this parser does:
// - The first line must be exactly "WINE REGISTRY Version 2".
// - Lines end at '\n'; one '\r' before it is dropped. A NUL byte ends the line's
//   text (the loader reads C strings); the rest of that line is lost.
// - Leading white space is skipped, then the first character decides:
//   '[' a key, '@' or '"' a value, '#' an option, ';' or nothing a comment.
// - A bad line is reported (see RegFile::problems) and skipped, with two
//   exceptions that Wine has too: a value line whose name parses but whose data
//   do not leaves that value behind as type 0 (REG_NONE) with no data, replacing
//   any earlier value of that name; and after a key line that fails, the values
//   that follow belong to no key and are skipped until the next good key line.
// - "#arch=win32" / "#arch=win64" before the first key sets the prefix's
//   bitness. Any other architecture, or a second one that differs, ends the
//   load there (Wine then calls the file "not a valid registry file" but keeps
//   what it loaded so far, and so does the parser).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrask::registry {

// The files of a Wine prefix's registry, in the prefix's folder: the machine's
// (HKEY_LOCAL_MACHINE, which every prefix holds) and the user's.
constexpr const char* kMachineRegistryFile = "system.reg";
constexpr const char* kUserRegistryFile = "user.reg";

// A value as RegQueryValueExW hands it over.
struct RegValue {
  // UTF-8; empty for the key's default value ('@'). Spelled as its first line
  // had it: a later line in other letter case replaces the data, not the name.
  std::string name;
  std::uint32_t type = 0;
  // Strings ("...", str:, str(2):, str(7):) are UTF-16LE units plus the zero
  // unit that the loader appends; a str(7) keeps the zeros written inside it,
  // so "a\0b\0" holds a, 0, b, 0, 0. dword: is 4 bytes little-endian. hex: and
  // hex(N): are their bytes as written, with no terminator added.
  std::vector<std::uint8_t> data;
};

// One key that the file names. Keys that are only implied by a longer key name
// (Wine writes no line for a key without values) have no entry of their own.
struct RegKey {
  // UTF-8 components joined by single backslashes, relative to the hive; empty
  // for the hive's root ("[]"). Escapes are resolved before the name is split,
  // so "\x5c" separates components too; empty components are dropped, as Wine
  // does. Spelled as the first line that named the key had it: lines naming
  // the same key in other letter case add to it.
  std::string path;
  // The key is a symbolic link ("#link"); its target is the value
  // "SymbolicLinkValue", a path such as "\Registry\Machine\Software\X".
  bool link = false;
  std::vector<RegValue> values;  // in the order the file first names them
};

// A line that the loader reported, numbered from 1, with Wine's wording
// ("Malformed value", "Unrecognized input", ...). A value name that is too long
// is reported as "Value name too long"; Wine skips it without a word.
struct RegProblem {
  int line = 0;
  std::string what;
};

struct RegFile {
  // Problems kept: the first ones, up to this many (a file of stray lines has
  // one on every line, and nothing but a reader's tests looks at them).
  static constexpr std::size_t kProblemsKept = 100;

  bool win64 = false;        // "#arch=win64"; false for "#arch=win32" and for no #arch
  std::vector<RegKey> keys;  // in the order the file first names them
  std::vector<RegProblem> problems;  // the first kProblemsKept
  std::size_t problem_count = 0;     // all of them
};

// Longest key name component and value name, in UTF-16 units, that Wine loads.
// A key line with a longer component fails ("Error creating key") after the
// keys before that component have been made; a longer value name is skipped.
constexpr std::size_t kMaxKeyNameUnits = 256;
constexpr std::size_t kMaxValueNameUnits = 16383;

// Reads an escaped text of a registry file (a key name, a value name or a
// string's data) up to its first unescaped `end`, as the loader does, and
// appends its UTF-16 units to `out`: the escapes of the file's format (see the
// notes above), raw bytes of 0x80 and above decoded as UTF-8. Returns the
// number of characters used, `end` included; nullopt when `s` ends before
// `end` (a backslash at the very end included), with what was read so far in
// `out`.
std::optional<size_t> UnescapeRegistryText(std::string_view s, char end, std::u16string& out);

// Parses a registry file's text. nullopt when the first line is not exactly
// "WINE REGISTRY Version 2" (also for an empty text): the text is not a
// registry file. Otherwise the keys as the loader builds them: a key named
// twice (in any letter case) is one key, and of a value named twice in one key
// the later line wins.
std::optional<RegFile> ParseWineRegistry(std::string_view text);

// The same over a text handed over in pieces of any size: `next` gives the
// piece after the last one, valid until it is called again, and an empty
// piece at the end. It is called until the end, or until the load ends early
// (the first line is not the header, an architecture it does not know); a
// failure of the source is for the caller to see. The result is the same as
// over the whole text. Memory used: what is kept, plus the piece and the
// longest key or value line (the text of a comment, an option or a stray line
// is kept up to `long_line` bytes, a line's text after a NUL not at all); the
// result does not depend on `long_line`, which tests make small.
constexpr std::size_t kLongLine = std::size_t{1} << 20;
std::optional<RegFile> ParseWineRegistry(const std::function<std::string_view()>& next,
                                         std::size_t long_line = kLongLine);

}  // namespace veltrask::registry
