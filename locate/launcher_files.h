// Readers of the launchers' own files, each taking only the one thing the
// finder needs from its file: a YAML scalar (Lutris, Bottles), the "path"
// entries of Steam's libraryfolders.vdf, the "winePrefix" strings of Heroic's
// JSON. Pure text in, data out: no I/O. Any input is safe to pass; a file the
// reader cannot make sense of gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrask::locate {

// The scalar of `key` in a YAML mapping: at the top level when `parent` is
// empty, else directly under the top-level key `parent`. Only the plain and
// quoted scalar forms are read; nullopt for a null, an empty value, another
// form (block scalars, tags, anchors, flow collections) or a malformed text.
std::optional<std::string> FindYamlScalar(std::string_view text, std::string_view parent,
                                          std::string_view key);

// The value of every key "path" (any letter case) whose value is a string, in
// the file's order; nullopt when the file is malformed (an unterminated
// string, braces that do not pair, a block where a key belongs).
std::optional<std::vector<std::string>> VdfPaths(std::string_view text);

// The string value of every member "winePrefix", at any depth, in the file's
// order; nullopt when the file is malformed (a bad string, brackets that do
// not pair). Other values are skipped over, not checked.
std::optional<std::vector<std::string>> JsonWinePrefixes(std::string_view text);

}  // namespace veltrask::locate
