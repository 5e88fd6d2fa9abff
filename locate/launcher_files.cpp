#include "locate/launcher_files.h"

#include <algorithm>
#include <cstddef>

#include "base/text.h"

namespace veltrask::locate {
namespace {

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

}  // namespace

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

namespace {


// --- VDF (Valve's KeyValues text): the "path" entries ----------------------

bool EqualsAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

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

namespace {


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

}  // namespace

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

}  // namespace veltrask::locate
