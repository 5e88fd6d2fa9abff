// Finds the launchers' Wine prefixes from their own settings files. Each
// reader takes only the one thing it needs from its file (a YAML scalar, the
// "path" entries of a VDF file, the "winePrefix" strings of a JSON file) and
// gives nothing for a file it cannot make sense of.
#include "registry/wine_prefixes.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "registry/registry_wine.h"

namespace veltrask::registry {
namespace {

namespace fs = std::filesystem;

// --- Files and folders --------------------------------------------------------

// The bytes of a regular file (links followed); nullopt when it is something
// else (a FIFO would block) or cannot be read.
std::optional<std::string> ReadRegularFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::string block(1 << 20, '\0');
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    text.append(block, 0, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return text;
}

// The entries of `folder` that are folders (or, with `extension`, regular
// files ending in it), links followed, in the byte order of their names.
std::vector<fs::path> Entries(const fs::path& folder, std::string_view extension = {}) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    const bool wanted = extension.empty()
                            ? it->is_directory(type_ec)
                            : it->is_regular_file(type_ec) && it->path().extension() == extension;
    if (wanted) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return found;
}

bool IsPrefix(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "system.reg", ec) &&
         (fs::is_directory(folder / "dosdevices", ec) || fs::is_directory(folder / "drive_c", ec));
}

// A path read from a launcher's file, with "~", "$HOME" or "${HOME}" at its
// start standing for the home folder; nullopt when it is not absolute then.
std::optional<fs::path> ExpandHome(std::string text, const std::string& home) {
  for (std::string_view lead : {"~", "${HOME}", "$HOME"}) {
    if (text.compare(0, lead.size(), lead) == 0 &&
        (text.size() == lead.size() || text[lead.size()] == '/')) {
      text = home + text.substr(lead.size());
      break;
    }
  }
  if (text.empty() || text[0] != '/') return std::nullopt;
  return fs::path(text);
}

class Collector {
 public:
  // Adds `folder` when it is a prefix not listed yet.
  void Offer(const char* launcher, const fs::path& folder, const std::string& note = {}) {
    if (!IsPrefix(folder)) return;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return;
    const auto [at, added] = seen_.try_emplace(real.native(), found_.size());
    if (!added) {
      // The same folder by another way: the first stays; a note that the
      // same launcher's file gives is kept with it.
      PrefixCandidate& first = found_[at->second];
      if (first.note.empty() && first.launcher == launcher) first.note = note;
      return;
    }
    std::string shown = folder.native();
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    found_.push_back({launcher, std::move(shown), note});
  }

  std::vector<PrefixCandidate> Take() { return std::move(found_); }

 private:
  std::vector<PrefixCandidate> found_;
  std::map<std::string, size_t> seen_;  // resolved folder -> index in found_
};

// --- YAML: one scalar --------------------------------------------------------

size_t Indent(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimmedLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Appends a code point as UTF-8; a surrogate or a value beyond U+10FFFF
// becomes U+FFFD.
void AppendUtf8(char32_t cp, std::string& out) {
  std::u16string units;
  if (cp > 0x10FFFF) cp = 0xFFFD;
  if (cp >= 0x10000) {
    units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    units += static_cast<char16_t>(cp);
  }
  out += Utf16ToUtf8(units);
}

// `digits` hex digits at s[at]; nullopt when they are not all there.
std::optional<char32_t> HexDigits(std::string_view s, size_t at, size_t digits) {
  if (at + digits > s.size()) return std::nullopt;
  char32_t value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    const char c = s[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(d);
  }
  return value;
}

// A YAML flow scalar that may go on over lines (`lines`: its first line's text
// after the key's colon, then the following lines more indented than the key,
// each without its indentation). Plain, 'single' and "double" quoted forms,
// with YAML's line folding; nullopt for a null, an empty value, a form not
// taken here (block scalars, tags, anchors, flow collections) or a malformed
// one.
std::optional<std::string> YamlScalar(std::vector<std::string_view> lines) {
  // The scalar may begin on the next line.
  if (lines.size() > 1 && TrimmedLeft(lines[0]).empty()) lines.erase(lines.begin());
  const std::string_view first = TrimmedLeft(lines[0]);
  if (first.empty() || first[0] == '#') return std::nullopt;
  const char quote = first[0];
  if (quote != '"' && quote != '\'') {
    if (std::string_view("|>!&*[]{}%@`,").find(quote) != std::string_view::npos) return std::nullopt;
    std::string value;
    for (size_t n = 0; n < lines.size(); ++n) {
      std::string_view line = TrimmedLeft(lines[n]);
      if (!line.empty() && line[0] == '#') break;  // a comment ends the scalar
      const size_t comment = line.find(" #");
      line = TrimmedRight(line.substr(0, comment));
      if (!line.empty()) {
        if (!value.empty()) value += ' ';
        value += line;
      }
      if (comment != std::string_view::npos) break;
    }
    if (value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL") {
      return std::nullopt;
    }
    return value;
  }

  std::string value;
  bool folding = false;  // at the start of a following line: a break becomes a space
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = n == 0 ? first.substr(1) : TrimmedLeft(lines[n]);
    if (folding && !line.empty()) value += ' ';
    folding = false;
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == quote) {
        if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          value += '\'';
          i += 2;
          continue;
        }
        return value;  // whatever follows the closing quote is not needed
      }
      if (quote == '"' && c == '\\') {
        if (i + 1 == line.size()) break;  // an escaped line break: nothing
        const char e = line[i + 1];
        i += 2;
        std::optional<char32_t> cp;
        switch (e) {
          case '\\': case '"': case '/': case ' ': cp = static_cast<char32_t>(e); break;
          case 't': case '\t': cp = U'\t'; break;
          case 'n': cp = U'\n'; break;
          case 'r': cp = U'\r'; break;
          case '0': cp = U'\0'; break;
          case 'x': cp = HexDigits(line, i, 2); i += 2; break;
          case 'u': cp = HexDigits(line, i, 4); i += 4; break;
          case 'U': cp = HexDigits(line, i, 8); i += 8; break;
          case 'N': cp = 0x85; break;
          case '_': cp = 0xA0; break;
          default: break;
        }
        if (!cp) return std::nullopt;
        AppendUtf8(*cp, value);
        continue;
      }
      value += c;
      ++i;
    }
    if (i == line.size()) {  // a line break inside the quotes
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      folding = true;
    }
  }
  return std::nullopt;  // no closing quote
}

// The scalar of `key` in a YAML mapping: at the top level when `parent` is
// empty, else directly under the top-level key `parent`.
std::optional<std::string> FindYamlScalar(std::string_view text, std::string_view parent,
                                          std::string_view key) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    lines.push_back(TrimmedRight(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  bool inside = parent.empty();
  constexpr size_t kUnknown = std::string_view::npos;
  size_t level = parent.empty() ? 0 : kUnknown;  // indentation of the mapping's keys
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const size_t indent = Indent(line);
    if (indent == line.size() || line[indent] == '#') continue;
    if (line[indent] == '\t') return std::nullopt;  // YAML is not indented with tabs
    if (!parent.empty() && indent == 0) {
      const std::string_view rest = line.substr(0, line.find(" #"));
      inside = TrimmedRight(rest) == std::string(parent) + ":";
      level = kUnknown;
      continue;
    }
    if (!inside) continue;
    if (level == kUnknown) level = indent;
    if (indent != level) continue;
    const std::string_view entry = line.substr(indent);
    if (entry.compare(0, key.size(), key) != 0 || entry.size() <= key.size() ||
        entry[key.size()] != ':' ||
        (entry.size() > key.size() + 1 && entry[key.size() + 1] != ' ')) {
      continue;
    }
    std::vector<std::string_view> value{entry.substr(key.size() + 1)};
    for (size_t more = n + 1; more < lines.size(); ++more) {
      const size_t more_indent = Indent(lines[more]);
      if (more_indent == lines[more].size()) {
        value.push_back({});
        continue;
      }
      if (more_indent <= indent) break;
      value.push_back(lines[more].substr(more_indent));
    }
    while (value.size() > 1 && value.back().empty()) value.pop_back();
    return YamlScalar(value);
  }
  return std::nullopt;
}

// --- VDF (Valve's KeyValues text): the "path" entries ----------------------

bool EqualsAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
           return lower(x) == lower(y);
         });
}

// The value of every key "path" (any letter case) whose value is a string, in
// the file's order; nullopt when the file is malformed (an unterminated
// string, braces that do not pair, a block where a key belongs).
std::optional<std::vector<std::string>> VdfPaths(std::string_view text) {
  std::vector<std::string> paths;
  int depth = 0;
  std::optional<std::string> key;  // a key read, its value not yet
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '{') {
      if (!key) return std::nullopt;
      key.reset();
      ++depth;
      ++i;
    } else if (c == '}') {
      if (key || --depth < 0) return std::nullopt;
      ++i;
    } else {
      std::string token;
      if (c == '"') {
        for (++i;; ++i) {
          if (i >= text.size()) return std::nullopt;
          if (text[i] == '"') break;
          if (text[i] == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            token += text[i];
          }
        }
        ++i;
      } else {
        while (i < text.size() && std::string_view(" \t\r\n{}\"").find(text[i]) ==
                                      std::string_view::npos) {
          token += text[i++];
        }
      }
      if (!key) {
        key = std::move(token);
      } else {
        if (EqualsAsciiIgnoringCase(*key, "path")) paths.push_back(std::move(token));
        key.reset();
      }
    }
  }
  if (depth != 0 || key) return std::nullopt;
  return paths;
}

// --- JSON: the "winePrefix" strings -------------------------------------------

// Reads the JSON string that starts at text[i] (the opening quote) into out,
// and moves i behind it; false when it is malformed.
bool JsonString(std::string_view text, size_t& i, std::string& out) {
  out.clear();
  for (++i; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      ++i;
      return true;
    }
    if (c < 0x20) return false;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++i >= text.size()) return false;
    const char e = text[i];
    const char simple = e == '"' ? '"' : e == '\\' ? '\\' : e == '/' ? '/' : e == 'b' ? '\b'
                      : e == 'f' ? '\f' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : 0;
    if (simple != 0) {
      out += simple;
      continue;
    }
    if (e != 'u') return false;
    std::optional<char32_t> unit = HexDigits(text, i + 1, 4);
    if (!unit) return false;
    i += 4;
    char32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF && text.substr(i + 1, 2) == "\\u") {
      const std::optional<char32_t> low = HexDigits(text, i + 3, 4);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      }
    }
    AppendUtf8(cp, out);
  }
  return false;
}

// The string value of every member "winePrefix", at any depth, in the file's
// order; nullopt when the file is malformed (a bad string, brackets that do
// not pair). Other values are skipped over, not checked.
std::optional<std::vector<std::string>> JsonWinePrefixes(std::string_view text) {
  std::vector<std::string> prefixes;
  std::string brackets;  // the open ones, innermost last
  std::string token;
  bool wanted_key = false;  // the last string was the key "winePrefix"
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      if (!JsonString(text, i, token)) return std::nullopt;
      size_t next = i;
      while (next < text.size() && std::string_view(" \t\r\n").find(text[next]) !=
                                       std::string_view::npos) {
        ++next;
      }
      const bool is_key = next < text.size() && text[next] == ':';
      if (!is_key && wanted_key) prefixes.push_back(token);
      wanted_key = is_key && token == "winePrefix";
      continue;
    }
    if (c == '{' || c == '[') {
      brackets += c;
    } else if (c == '}' || c == ']') {
      if (brackets.empty() || brackets.back() != (c == '}' ? '{' : '[')) return std::nullopt;
      brackets.pop_back();
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ':') wanted_key = false;
    ++i;
  }
  if (!brackets.empty()) return std::nullopt;
  return prefixes;
}

// --- The launchers -----------------------------------------------------------

// "need-for-speed-1612345678" -> "need-for-speed": Lutris names a game's
// settings file after its slug and the time it was made.
std::string LutrisSlug(const fs::path& file) {
  std::string stem = file.stem().native();
  const size_t dash = stem.rfind('-');
  if (dash != std::string::npos && dash > 0 && dash + 1 < stem.size() &&
      std::all_of(stem.begin() + static_cast<long>(dash) + 1, stem.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    stem.erase(dash);
  }
  return stem;
}

void FindLutris(const fs::path& home, Collector& found) {
  const fs::path flatpak = home / ".var/app/net.lutris.Lutris";
  for (const fs::path& games : {home / ".config/lutris/games", home / ".local/share/lutris/games",
                                flatpak / "config/lutris/games", flatpak / "data/lutris/games"}) {
    for (const fs::path& file : Entries(games, ".yml")) {
      const std::optional<std::string> text = ReadRegularFile(file);
      if (!text) continue;
      const std::optional<std::string> prefix = FindYamlScalar(*text, "game", "prefix");
      if (!prefix) continue;
      if (const auto folder = ExpandHome(*prefix, home.native())) {
        found.Offer("Lutris", *folder, LutrisSlug(file));
      }
    }
  }
  for (const fs::path& folder : Entries(home / "Games")) found.Offer("Lutris", folder);
}

void FindBottles(const fs::path& home, Collector& found) {
  const fs::path roots[] = {home / ".local/share/bottles",
                            home / ".var/app/com.usebottles.bottles/data/bottles"};
  for (const fs::path& root : roots) {
    for (const fs::path& bottle : Entries(root / "bottles")) found.Offer("Bottles", bottle);
  }
  for (const fs::path& root : roots) {
    const std::optional<std::string> text = ReadRegularFile(root / "data.yml");
    if (!text) continue;
    const std::optional<std::string> custom = FindYamlScalar(*text, "", "custom_bottles_path");
    if (!custom) continue;
    if (const auto folder = ExpandHome(*custom, home.native())) {
      for (const fs::path& bottle : Entries(*folder)) found.Offer("Bottles", bottle);
    }
  }
}

void FindSteam(const fs::path& home, Collector& found) {
  const auto library = [&](const fs::path& folder) {
    for (const fs::path& app : Entries(folder / "steamapps/compatdata")) {
      found.Offer("Steam", app / "pfx", "app " + app.filename().native());
    }
  };
  for (const fs::path& root : {home / ".steam/steam", home / ".local/share/Steam",
                               home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    library(root);
    const std::optional<std::string> text = ReadRegularFile(root / "steamapps/libraryfolders.vdf");
    if (!text) continue;
    const std::optional<std::vector<std::string>> paths = VdfPaths(*text);
    if (!paths) continue;
    for (const std::string& path : *paths) {
      if (const auto folder = ExpandHome(path, home.native())) library(*folder);
    }
  }
}

void FindHeroic(const fs::path& home, Collector& found) {
  const auto offer = [&](const fs::path& folder, const std::string& note = {}) {
    found.Offer("Heroic", folder, note);
    found.Offer("Heroic", folder / "pfx", note);
  };
  for (const fs::path& outer : Entries(home / "Games/Heroic/Prefixes")) {
    offer(outer);
    for (const fs::path& inner : Entries(outer)) offer(inner);
  }
  for (const fs::path& configs :
       {home / ".config/heroic/GamesConfig",
        home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
    for (const fs::path& file : Entries(configs, ".json")) {
      const std::optional<std::string> text = ReadRegularFile(file);
      if (!text) continue;
      const std::optional<std::vector<std::string>> prefixes = JsonWinePrefixes(*text);
      if (!prefixes) continue;
      for (const std::string& prefix : *prefixes) {
        if (const auto folder = ExpandHome(prefix, home.native())) {
          offer(*folder, file.stem().native());
        }
      }
    }
  }
}

// --- The quick look into system.reg -----------------------------------------

constexpr std::string_view kRegistryHeader = "WINE REGISTRY Version 2";
// The key's last name, in small letters. Wine folds no letter outside ASCII to
// one of these.
constexpr std::string_view kGameKeyName = "need for speed most wanted";

char AsciiLower(unsigned value) {
  if (value >= 'A' && value <= 'Z') return static_cast<char>(value - 'A' + 'a');
  // Anything outside ASCII, or a byte of UTF-8, matches no letter of the name.
  return value < 0x80 ? static_cast<char>(value) : '\x80';
}

// The text of a key line after its '[', its escapes resolved as the loader
// resolves them and ASCII capitals made small. It is read on to the line's
// end (a NUL ends it, as for the loader), past the name's closing ']': that
// can only find the name where the loader would not.
void DecodeKeyLine(std::string_view s, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size() && s[i] != '\0') {
    const char c = s[i++];
    if (c != '\\') {
      out += AsciiLower(static_cast<unsigned char>(c));
      continue;
    }
    if (i == s.size()) break;
    const char e = s[i++];
    if (e == 'x') {  // 1 to 4 hex digits; none: a plain 'x'
      unsigned value = 0;
      int digits = 0;
      for (std::optional<char32_t> d; digits < 4 && (d = HexDigits(s, i, 1)); ++digits, ++i) {
        value = value * 16 + *d;
      }
      out += digits == 0 ? 'x' : AsciiLower(value);
    } else if (e >= '0' && e <= '7') {  // 1 to 3 octal digits
      unsigned value = static_cast<unsigned>(e - '0');
      for (int digits = 1; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits) {
        value = value * 8 + static_cast<unsigned>(s[i++] - '0');
      }
      out += AsciiLower(value);
    } else if (std::string_view("abefnrtv").find(e) != std::string_view::npos) {
      out += '\x01';  // a control character
    } else {
      out += AsciiLower(static_cast<unsigned char>(e));  // the character itself
    }
  }
}

// Whether every backslash in `line` is half of a "\\\\" (an escaped backslash,
// which cannot stand for a letter of a name): most key lines are so, and are
// then searched as they are.
bool HasOnlyBackslashEscapes(std::string_view line) {
  for (size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 2)) {
    if (at + 1 == line.size() || line[at + 1] != '\\') return false;
  }
  return true;
}

// Horspool's search for a name of small ASCII letters, in any letter case.
class NameSearcher {
 public:
  explicit NameSearcher(std::string_view name) : name_(name) {
    skip_.fill(name.size());
    for (size_t i = 0; i + 1 < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      skip_[c] = name.size() - 1 - i;
      if (c >= 'a' && c <= 'z') skip_[c - 'a' + 'A'] = skip_[c];
    }
  }

  // Where `text` holds the name from `from` on, or npos.
  size_t Find(std::string_view text, size_t from) const {
    const size_t n = name_.size();
    for (size_t at = from; at + n <= text.size();) {
      size_t k = n;
      while (k > 0 && AsciiLower(static_cast<unsigned char>(text[at + k - 1])) == name_[k - 1]) --k;
      if (k == 0) return at;
      at += skip_[static_cast<unsigned char>(text[at + n - 1])];
    }
    return std::string_view::npos;
  }

 private:
  std::string_view name_;
  std::array<size_t, 256> skip_;
};

// The line of `text` around text[at].
std::string_view LineAround(std::string_view text, size_t at) {
  const size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const size_t end = std::min(text.find('\n', at), text.size());
  return text.substr(start, end - start);
}

bool IsLoaderSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether `line` is a key line that names a key "Need for Speed Most Wanted"
// (or, for lines of escapes, may).
bool KeyLineNamesGame(std::string_view line, const NameSearcher& searcher, std::string& decoded) {
  size_t at = 0;
  while (at < line.size() && IsLoaderSpace(line[at])) ++at;
  if (at == line.size() || line[at] != '[') return false;
  line.remove_prefix(at + 1);
  if (HasOnlyBackslashEscapes(line)) return searcher.Find(line, 0) != std::string_view::npos;
  DecodeKeyLine(line, decoded);
  return decoded.find(kGameKeyName) != std::string::npos;
}

// Whether one of the whole lines in `text` is a key line that names a key
// "Need for Speed Most Wanted". Only two kinds of line can: those that hold
// the name as it is (in any letter case), and key lines with an escape other
// than "\\\\"; the rest of the text is only skimmed.
bool BlockNamesGame(std::string_view text, const NameSearcher& searcher, std::string& decoded) {
  for (size_t at = searcher.Find(text, 0); at != std::string_view::npos;
       at = searcher.Find(text, at + 1)) {
    if (KeyLineNamesGame(LineAround(text, at), searcher, decoded)) return true;
  }
  for (size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
    size_t start = at;
    while (start > 0 && text[start - 1] != '\n' && IsLoaderSpace(text[start - 1])) --start;
    if (start > 0 && text[start - 1] != '\n') continue;  // not what the line begins with
    const std::string_view line = LineAround(text, at);
    if (!HasOnlyBackslashEscapes(line) && KeyLineNamesGame(line, searcher, decoded)) return true;
    at = static_cast<size_t>(line.data() + line.size() - text.data());
  }
  return false;
}

constexpr size_t kBlockSize = 256 * 1024;

}  // namespace

std::vector<PrefixCandidate> FindLauncherPrefixes(const std::string& home) {
  Collector found;
  std::string trimmed = home;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path base = trimmed;
  found.Offer("Wine", base / ".wine");
  FindLutris(base, found);
  FindBottles(base, found);
  FindSteam(base, found);
  FindHeroic(base, found);
  for (const fs::path& folder : Entries(base / ".PlayOnLinux/wineprefix")) {
    found.Offer("PlayOnLinux", folder);
  }
  return found.Take();
}

bool MayHoldGameKey(const std::string& system_reg_path) {
  std::error_code ec;
  if (!fs::is_regular_file(system_reg_path, ec)) return false;
  std::ifstream in(system_reg_path, std::ios::binary);
  if (!in) return false;
  // The file is read in blocks and looked at line by line; a block holds whole
  // lines and grows for a line longer than itself.
  std::string block(kBlockSize, '\0');
  size_t filled = 0;
  bool header = true;
  std::string decoded;
  const NameSearcher searcher(kGameKeyName);
  for (bool end_of_file = false; !end_of_file;) {
    if (filled == block.size()) block.resize(block.size() * 2);
    in.read(block.data() + filled, static_cast<std::streamsize>(block.size() - filled));
    filled += static_cast<size_t>(in.gcount());
    if (!in) {
      if (in.bad()) return false;
      end_of_file = true;
    }
    std::string_view text(block.data(), filled);
    if (header) {  // as the loader reads it: a NUL ends the line, else one '\r' goes
      const size_t end = text.find('\n');
      if (end == std::string_view::npos && !end_of_file) continue;
      std::string_view line = text.substr(0, end);
      if (const size_t nul = line.find('\0'); nul != std::string_view::npos) {
        line = line.substr(0, nul);
      } else if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (line != kRegistryHeader) return false;
      header = false;
    }
    // Whole lines only; the last one may wait for the next block.
    size_t pos = end_of_file ? text.size() : text.rfind('\n') + 1;
    if (BlockNamesGame(text.substr(0, pos), searcher, decoded)) return true;
    pos = std::min(pos, filled);
    std::copy(block.begin() + static_cast<long>(pos), block.begin() + static_cast<long>(filled),
              block.begin());
    filled -= pos;
  }
  return false;
}

std::vector<PrefixGameFolder> ReadGameFolders(const std::vector<PrefixCandidate>& candidates) {
  std::vector<PrefixGameFolder> folders;
  for (const PrefixCandidate& candidate : candidates) {
    if (!MayHoldGameKey(candidate.prefix + "/system.reg")) continue;
    WineRegistry access(candidate.prefix);
    Registry reader(access, [](const std::string&) {});
    folders.push_back({candidate, reader.ReadStringValue(kPrefixGameKeyPath, kPrefixGameValue)});
  }
  return folders;
}

}  // namespace veltrask::registry
