// Readers of the launchers' own files, each taking only what the finder needs
// from its file: scalars of a YAML file (Lutris, Bottles; read with yaml-cpp),
// strings of a JSON file (Heroic, Faugus; read with nlohmann/json's SAX
// parser), the library folders of Steam's text libraryfolders.vdf and the
// shortcuts of its binary shortcuts.vdf (read here: no library reads Valve's
// KeyValues). Pure bytes in, data out: no I/O. Any input is safe to pass; a
// file the reader cannot make sense of gives nothing (nullopt, or false and
// no call where a reader hands its records to a function one by one).
//
// None of them builds the file's tree: each keeps what it returns (one record
// at a time where it hands them over), plus the keys that lead to the current
// place in the file, and refuses a file nested
// deeper than kMaxFileDepth. A value under keys longer than 1 KiB in all is
// passed over. Memory is a small multiple of what is kept, time linear in the
// file's size. A UTF-8 byte-order mark at the start of a text is no part of
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrask::locate {

// Deeper than this no launcher writes its files; a file nested deeper (a
// Heroic JSON of nothing but '[') is not read.
constexpr int kMaxFileDepth = 64;

// --- YAML ---------------------------------------------------------------------

// The scalars of the first document of `text` that lie in mappings all the way
// down from the top (none inside a sequence, none under a key that is not a
// scalar) and whose keys `wanted` accepts, each handed to `each` as it is
// read, in the file's order, with the keys of the mappings that lead to it
// from the top ({"game", "exe"}). Any scalar form counts: plain, quoted, block
// scalars (whose value keeps its last line break, as YAML reads it), with a
// tag or an anchor; an alias stands for the scalar it names. A null (`~`,
// `null`, nothing) is no scalar.
//
// False when the text is not well-formed YAML (tabs as indentation, a quote
// left open, a bad escape), is nested deeper than kMaxFileDepth, or when the
// scalars wanted (aliases copied) would hold more than twice the text's bytes;
// when the text is in UTF-16 or UTF-32 (it begins with their byte-order mark
// or a zero byte: no launcher writes one); and when yaml-cpp would read more
// than kYamlReadAhead bytes past what it has handed over (below). yaml-cpp
// reads slowly (8 MiB in about a second), so the text is read once and the
// scalars are handed over as they come: before a false, `each` may have had
// what came before the fault. A caller acts on what it was handed only when
// the answer is true.
//
// yaml-cpp's scanner keeps every token it reads while an earlier one may
// still turn out to be a key (a flow collection, an anchor, the start of a
// line), and a token costs it about 240 bytes: 8 MiB of '[' took it 1.9 GB,
// and a flat flow sequence of 8 MiB 750 MB, before the first event. The text
// is handed to it no further than kYamlReadAhead bytes past the place of the
// last event: a file that needs more (such a collection or line, or a single
// value or run of comments longer than that) is refused there, and what
// yaml-cpp keeps is bounded by that stretch.
constexpr std::size_t kYamlReadAhead = std::size_t{128} << 10;
using YamlKeysWanted = std::function<bool(const std::vector<std::string>& keys)>;
using YamlScalarFound =
    std::function<void(const std::vector<std::string>& keys, const std::string& value)>;
bool YamlScalars(std::string_view text, const YamlKeysWanted& wanted, const YamlScalarFound& each);

// The scalar of `key` at the top level when `parent` is empty, else directly
// under the top-level key `parent`; the last one when a key is given twice, as
// the launchers' own YAML readers take it. nullopt when there is none, it is a
// null or not a scalar, or the text is not well-formed.
std::optional<std::string> FindYamlScalar(std::string_view text, std::string_view parent,
                                          std::string_view key);

// --- JSON ---------------------------------------------------------------------

// The string value of every member "winePrefix", at any depth, in the file's
// order; nullopt when the text is not well-formed JSON (a bad string, brackets
// that do not pair, bytes that are not UTF-8) or is nested deeper than
// kMaxFileDepth. Other values are skipped over.
std::optional<std::vector<std::string>> JsonWinePrefixes(std::string_view text);

// The objects of a JSON text that are elements of an array (and lie inside no
// other such object), each handed to `each` in the file's order: with the
// string values of its members, at any depth through objects, by their key
// paths joined with '/' ("install/executable"), that `wanted` accepts (the
// others are not kept). Heroic's sideload library ({"games": [{...}]}) and
// Faugus' games.json ([{...}]) list their games so. False, with no call, when
// the text cannot be read, as for JsonWinePrefixes: it is read once for that,
// then again for the records, so that memory holds one record at a time.
using JsonRecord = std::map<std::string, std::string>;
using JsonKeysWanted = std::function<bool(std::string_view key_path)>;
using JsonRecordFound = std::function<void(JsonRecord& record)>;
bool JsonArrayRecords(std::string_view text, const JsonKeysWanted& wanted,
                      const JsonRecordFound& each);

// --- Steam's KeyValues --------------------------------------------------------

// The library folders of a libraryfolders.vdf, in the file's order: the value
// of every key "path" (any letter case) whose value is a string (the format
// since 2021: "libraryfolders" { "0" { "path" "..." } }), and the string value
// of every key made of digits directly inside the top block (the format
// before it: "LibraryFolders" { "1" "/path" }). nullopt when the file is
// malformed (an unterminated string, braces that do not pair, a block where a
// key belongs) or nested deeper than kMaxFileDepth.
std::optional<std::vector<std::string>> VdfPaths(std::string_view text);

// The app's name in a Steam appmanifest_<id>.acf ("AppState" { "name" "..." }):
// the first string value of a key "name" (any letter case) directly inside
// the top block; nullopt when there is none or the file is malformed (as
// VdfPaths).
std::optional<std::string> VdfAppName(std::string_view text);

// One non-Steam game of a shortcuts.vdf.
struct SteamShortcut {
  std::uint32_t app_id = 0;  // its Proton prefix is steamapps/compatdata/<app_id>/pfx
  std::string app_name;      // what the player named it ("Most Wanted (2005)")
  std::string exe;           // the program, as Steam keeps it: in quotes
  std::string start_dir;     // its working folder, in quotes
};

// The shortcuts of a binary shortcuts.vdf, each handed to `each` in the
// file's order: a map "shortcuts" of maps "0", "1", ..., each field a type
// byte (0x00 a map, 0x01 a NUL-ended string, 0x02 a 32-bit little-endian
// number, 0x08 the end of a map; 0x03 a float, 0x06 a colour, 0x07 and 0x0a
// 64-bit numbers, skipped), a NUL-ended name and its value. Field names in any
// letter case ("AppName", "appname"). False, with no call, when the bytes end
// inside a field, hold another type byte, or nest deeper than kMaxFileDepth
// (they are read once for that, then again for the shortcuts).
using ShortcutFound = std::function<void(const SteamShortcut& shortcut)>;
bool ShortcutsVdf(std::string_view bytes, const ShortcutFound& each);

// A path as Steam keeps it in Exe and StartDir: the text between the quotes
// when it is quoted, else as it is.
std::string Unquoted(std::string_view text);

// The program of a shortcut's Exe, which Steam takes as a command line: blanks
// around it aside, the text between the first two quotes when it begins with
// one (what follows are arguments: `"/g/NFS MW/speed.exe" -windowed`; an
// unclosed quote runs to the end), else up to the end of the first name
// game::kGameExe (any letter case) that ends the text or is followed by a
// blank (`/g/NFS MW/speed.exe -windowed`), else the whole text.
std::string ShortcutProgram(std::string_view exe);

// A path of the Linux disk for a Windows path on drive Z: ("Z:\home\u\NFS"
// or "z:/home/u/NFS" -> "/home/u/NFS"), which is the root of the file system
// in every Wine prefix; nullopt for any other text.
std::optional<std::string> LinuxPathOfDriveZ(std::string_view path);

}  // namespace veltrask::locate
