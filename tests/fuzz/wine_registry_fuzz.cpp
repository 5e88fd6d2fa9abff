// Fuzzes ParseWineRegistry, the reader of a Wine prefix's system.reg and
// user.reg, on arbitrary bytes: the files are the user's, and any of them may be
// hand-edited, half-written or not a registry file at all.
//
// Input: the whole text of a file. Besides running free of crashes and undefined
// behaviour, the result must be what the parser's header promises:
// - nullopt exactly when the first line is not "WINE REGISTRY Version 2";
// - key paths and value names are valid UTF-8; a key path has no empty
//   component and none longer than kMaxKeyNameUnits; no two keys have the same
//   path and no two values of a key the same name, letter case aside;
// - each problem names a line of the text, after the first, in file order;
//   the first RegFile::kProblemsKept of them are kept, all are counted;
// - the text handed over in pieces (their sizes taken from the text itself),
//   with long comment and stray lines cut short at a few bytes, parses to the
//   same result, problems included;
// - the result written back out as Wine writes files (every unit outside
//   printable ASCII as a \x escape, all data as hex(N):) parses to the same
//   keys, links and values, with no problem at all.
// WineRegistry reads its files from disk only, so the lookups over them are not
// fuzzed here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/text.h"
#include "registry/wine_registry_file.h"
#include "tests/fuzz/fuzz_check.h"

namespace veltrask::fuzz {
namespace {

using registry::RegFile;
using registry::RegKey;
using registry::RegValue;

// The first line as the loader reads it: up to '\n', then up to a NUL; a '\r'
// before the '\n' is dropped when the line holds no NUL.
bool HasHeader(std::string_view text) {
  const size_t newline = text.find('\n');
  std::string_view line = text.substr(0, newline);
  const size_t nul = line.find('\0');
  if (nul != std::string_view::npos) {
    line = line.substr(0, nul);
  } else if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return !text.empty() && line == "WINE REGISTRY Version 2";
}

size_t CountLines(std::string_view text) {
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); ++lines) {
    const size_t newline = text.find('\n', at);
    at = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  return lines;
}

void CheckKeys(const RegFile& file) {
  std::set<std::string> paths;
  for (const RegKey& key : file.keys) {
    std::u16string units;
    Require(DecodeStrictUtf8(key.path, units), "key path is not valid UTF-8");
    Require(paths.insert(FoldCase(key.path)).second, "two keys with the same path");
    for (size_t start = 0; !key.path.empty() && start <= units.size();) {
      const size_t stop = std::min(units.find(u'\\', start), units.size());
      Require(stop > start, "key path with an empty component");
      Require(stop - start <= registry::kMaxKeyNameUnits, "key name component too long");
      start = stop + 1;
    }
    std::set<std::string> names;
    for (const RegValue& value : key.values) {
      Require(IsValidUtf8(value.name), "value name is not valid UTF-8");
      Require(names.insert(FoldCase(value.name)).second, "two values with the same name");
    }
  }
}

void CheckProblems(const RegFile& file, std::string_view text) {
  const size_t lines = CountLines(text);
  Require(file.problems.size() == std::min(file.problem_count, RegFile::kProblemsKept),
          "problems kept are not the first of those counted");
  int previous = 2;
  for (const registry::RegProblem& problem : file.problems) {
    Require(problem.line >= previous, "problems out of order or on the header line");
    Require(static_cast<size_t>(problem.line) <= lines, "problem beyond the last line");
    Require(!problem.what.empty(), "problem without a description");
    previous = problem.line;
  }
}

// `utf8` with backslash, quote and brackets escaped and every other unit outside
// printable ASCII as a four-digit \x escape, which the loader reads back
// whatever follows it.
void AppendEscaped(const std::string& utf8, std::string& out) {
  std::u16string units;
  Require(DecodeStrictUtf8(utf8, units), "name is not valid UTF-8");
  for (char16_t u : units) {
    if (u == u'\\' || u == u'"' || u == u'[' || u == u']') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u >= 0x20 && u < 0x7F) {
      out += static_cast<char>(u);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(u));
      out += escape;
    }
  }
}

std::string Write(const RegFile& file) {
  std::string out = "WINE REGISTRY Version 2\n";
  if (file.win64) out += "#arch=win64\n";
  char cell[16];
  for (const RegKey& key : file.keys) {
    out += "\n[";
    // A name that starts with a NUL unit is the loader's sign for the hive
    // itself; a leading separator keeps it a key below the root.
    if (!key.path.empty() && key.path[0] == '\0') out += "\\\\";
    AppendEscaped(key.path, out);
    out += "] 0\n";
    if (key.link) out += "#link\n";
    for (const RegValue& value : key.values) {
      if (value.name.empty()) {
        out += "@=";
      } else {
        out += '"';
        AppendEscaped(value.name, out);
        out += "\"=";
      }
      std::snprintf(cell, sizeof cell, "hex(%x):", static_cast<unsigned>(value.type));
      out += cell;
      for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(cell, sizeof cell, i == 0 ? "%02x" : ",%02x", value.data[i]);
        out += cell;
      }
      out += '\n';
    }
  }
  return out;
}

bool SameValues(const RegKey& a, const RegKey& b) {
  if (a.values.size() != b.values.size()) return false;
  for (size_t i = 0; i < a.values.size(); ++i) {
    const RegValue& x = a.values[i];
    const RegValue& y = b.values[i];
    if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
  }
  return true;
}

void CheckRewrite(const RegFile& file) {
  const std::optional<RegFile> again = registry::ParseWineRegistry(Write(file));
  Require(again.has_value(), "the rewritten file is not a registry file");
  Require(again->problems.empty(), "the rewritten file has problems");
  Require(again->win64 == file.win64, "the rewritten file has another architecture");
  Require(again->keys.size() == file.keys.size(), "the rewritten file has other keys");
  for (size_t i = 0; i < file.keys.size(); ++i) {
    Require(again->keys[i].path == file.keys[i].path, "a rewritten key has another path");
    Require(again->keys[i].link == file.keys[i].link, "a rewritten key lost or gained #link");
    Require(SameValues(again->keys[i], file.keys[i]), "a rewritten key has other values");
  }
}

bool SameFile(const RegFile& a, const RegFile& b) {
  if (a.win64 != b.win64 || a.problem_count != b.problem_count ||
      a.problems.size() != b.problems.size() || a.keys.size() != b.keys.size()) {
    return false;
  }
  for (size_t i = 0; i < a.problems.size(); ++i) {
    if (a.problems[i].line != b.problems[i].line || a.problems[i].what != b.problems[i].what) {
      return false;
    }
  }
  for (size_t i = 0; i < a.keys.size(); ++i) {
    if (a.keys[i].path != b.keys[i].path || a.keys[i].link != b.keys[i].link ||
        !SameValues(a.keys[i], b.keys[i])) {
      return false;
    }
  }
  return true;
}

void CheckPieces(const std::optional<RegFile>& whole, std::string_view text) {
  const size_t piece = text.empty() ? 1 : 1 + static_cast<unsigned char>(text.back()) % 13;
  const size_t long_line = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 40;
  size_t at = 0;
  const std::function<std::string_view()> next = [&] {
    const std::string_view part = text.substr(at, piece);
    at += part.size();
    return part;
  };
  const std::optional<RegFile> pieces = registry::ParseWineRegistry(next, long_line);
  Require(pieces.has_value() == whole.has_value(), "pieces: header decision differs");
  if (whole) Require(SameFile(*whole, *pieces), "pieces: another result than the whole text");
}

}  // namespace
}  // namespace veltrask::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<veltrask::registry::RegFile> file = veltrask::registry::ParseWineRegistry(text);
  Require(file.has_value() == HasHeader(text), "header decision differs from the first line");
  CheckPieces(file, text);
  if (!file) return 0;
  CheckKeys(*file);
  CheckProblems(*file, text);
  CheckRewrite(*file);
  return 0;
}
