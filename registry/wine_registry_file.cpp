// The wineserver's registry loader (server/registry.c: load_keys, load_key,
// load_value; server/unicode.c: parse_strW), redone over a string_view.
#include "registry/wine_registry_file.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "registry/registry.h"

namespace veltrask::registry {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// isspace() and isxdigit() of the "C" locale, which the loader runs in.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t SkipSpaces(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

struct Number {
  std::uint64_t value = 0;
  size_t length = 0;  // characters read; 0 when there was no digit (nothing is read)
};

// strtoul(s, &end, 16) as the wineserver gets it from glibc on a 64-bit host:
// leading white space, an optional sign, an optional "0x" before a hex digit;
// a value beyond 64 bits is ULONG_MAX, a '-' negates modulo 2^64. The loader
// keeps the low 32 bits (so "dword:-1" is 0xffffffff).
Number ParseHexNumber(std::string_view s) {
  size_t i = SkipSpaces(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      HexValue(s[i + 2]) >= 0) {
    i += 2;
  }
  const size_t digits = i;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool overflow = false;
  for (int d; i < s.size() && (d = HexValue(s[i])) >= 0; ++i) {
    if (value > (kMax - static_cast<std::uint64_t>(d)) / 16) overflow = true;
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  if (i == digits) return {};
  if (overflow) return {kMax, i};
  return {negative ? 0 - value : value, i};
}

// Decodes one UTF-8 character whose lead byte s[p - 1] is 0x80 or above, as
// parse_strW does: a bad lead byte is dropped; a bad continuation drops what
// was read so far and leaves the offending byte for the next character;
// overlong forms and values beyond U+10FFFF are dropped; encoded surrogates
// are kept.
void DecodeUtf8Char(std::string_view s, size_t& p, unsigned char lead, std::u16string& out) {
  static constexpr unsigned char kMask[4] = {0x7f, 0x1f, 0x0f, 0x07};
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                    : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                   : 0;
  if (extra == 0) return;
  char32_t cp = lead & kMask[extra];
  for (int k = 0; k < extra; ++k) {
    if (p >= s.size()) return;
    const unsigned char bits = static_cast<unsigned char>(s[p]) ^ 0x80;
    if (bits >= 0x40) return;
    cp = (cp << 6) | bits;
    ++p;
  }
  if (cp < kMin[extra] || cp > 0x10FFFF) return;
  if (cp <= 0xFFFF) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

}  // namespace

std::optional<size_t> UnescapeRegistryText(std::string_view s, char end, std::u16string& out) {
  size_t p = 0;
  while (p < s.size() && s[p] != end) {
    if (s[p] == '\\') {
      if (++p == s.size()) return std::nullopt;
      const char c = s[p];
      const char16_t control = c == 'a'   ? 0x07
                               : c == 'b' ? 0x08
                               : c == 'e' ? 0x1B
                               : c == 'f' ? 0x0C
                               : c == 'n' ? 0x0A
                               : c == 'r' ? 0x0D
                               : c == 't' ? 0x09
                               : c == 'v' ? 0x0B
                                          : 0;
      if (control != 0) {
        out += control;
        ++p;
        continue;
      }
      if (c == 'x') {  // 1 to 4 hex digits, as many as there are; none: a plain 'x'
        ++p;
        unsigned value = 0;
        int digits = 0;
        for (; digits < 4 && p < s.size() && HexValue(s[p]) >= 0; ++digits, ++p) {
          value = value * 16 + static_cast<unsigned>(HexValue(s[p]));
        }
        out += digits == 0 ? u'x' : static_cast<char16_t>(value);
        continue;
      }
      if (c >= '0' && c <= '7') {  // 1 to 3 octal digits
        unsigned value = static_cast<unsigned>(c - '0');
        ++p;
        for (int k = 0; k < 2 && p < s.size() && s[p] >= '0' && s[p] <= '7'; ++k, ++p) {
          value = value * 8 + static_cast<unsigned>(s[p] - '0');
        }
        out += static_cast<char16_t>(value);
        continue;
      }
      // Any other escaped character stands for itself; `end` included.
    }
    const unsigned char ch = static_cast<unsigned char>(s[p++]);
    if (ch < 0x80) {
      out += static_cast<char16_t>(ch);
    } else {
      DecodeUtf8Char(s, p, ch, out);
    }
  }
  if (p >= s.size()) return std::nullopt;
  return p + 1;
}

namespace {

void AppendUnits(const std::u16string& units, std::vector<std::uint8_t>& out) {
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}

class Loader {
 public:
  Loader(const std::function<std::string_view()>& next, size_t long_line)
      : next_(next), long_line_(long_line) {}

  std::optional<RegFile> Run() {
    std::string_view line;
    if (!NextLine(line) || line != kHeader) return std::nullopt;
    while (NextLine(line)) {
      line.remove_prefix(SkipSpaces(line, 0));
      if (line.empty()) continue;
      switch (line[0]) {
        case '[':
          LoadKey(line.substr(1));
          break;
        case '@':
        case '"':
          if (current_) {
            LoadValue(line);
          } else {
            Report("Value without key");
          }
          break;
        case '#':
          if (current_) {
            LoadKeyOption(line);
          } else if (!LoadGlobalOption(line)) {
            return Finish();
          }
          break;
        case ';':
          break;
        default:
          Report("Unrecognized input");
          break;
      }
    }
    return Finish();
  }

 private:
  enum class Arch { kUnknown, kWin32, kWin64 };

  // The next line without its "\n" or "\r\n", valid until the next call;
  // false at the end of the text. The loader reads lines as C strings: a NUL
  // ends the text of its line. A line within one piece is taken from it; one
  // across pieces is gathered in carry_, where the text no reading of it can
  // use is not kept: what follows a NUL, and unless the caller needs the line
  // `whole`, what follows the first kLongLine bytes of the header line (which
  // it then cannot be) and of a line that can only be a comment, an option or
  // stray input.
  bool NextLine(std::string_view& line, bool whole = false) {
    if (carried_) {
      carry_.clear();
      carried_ = false;
    }
    bool any = false;         // a byte of this line was read, or its '\n'
    bool terminated = false;  // its '\n' was read
    bool skipping = false;    // the rest of the line is not kept
    for (;;) {
      if (pos_ >= piece_.size()) {
        if (ended_) break;
        piece_ = next_();
        pos_ = 0;
        if (piece_.empty()) {
          ended_ = true;
          break;
        }
      }
      const std::string_view rest = piece_.substr(pos_);
      const size_t newline = rest.find('\n');
      terminated = newline != std::string_view::npos;
      const std::string_view part = rest.substr(0, newline);
      pos_ += terminated ? newline + 1 : rest.size();
      if (terminated && !any) {  // the whole line lies in this piece
        line = part;
        return EndLine(line, true);
      }
      any = true;
      if (!skipping) Gather(part, whole, skipping);
      if (terminated) break;
    }
    if (!any) return false;
    line = carry_;
    carried_ = true;
    return EndLine(line, terminated);
  }

  // Appends `part` of a line to carry_, keeping only what a reading of the
  // line can use (see NextLine); sets `skipping` once the rest is not kept.
  void Gather(std::string_view part, bool whole, bool& skipping) {
    const size_t nul = part.find('\0');
    carry_.append(part.substr(0, nul == std::string_view::npos ? nul : nul + 1));
    if (nul != std::string_view::npos) {
      skipping = true;
      return;
    }
    if (whole || carry_.size() <= long_line_) return;
    const size_t first = SkipSpaces(carry_, 0);
    if (first == carry_.size()) {  // only white space so far: one stands for all
      carry_.erase(0, carry_.size() - 1);
      return;
    }
    // Room for the header and for every option the loader knows, so that a
    // line cut here can still be told from them.
    const size_t keep = std::max(long_line_, first + 32);
    const char c = carry_[first];
    if (carry_.size() > keep && (line_number_ == 0 || (c != '[' && c != '@' && c != '"'))) {
      carry_.resize(keep);
      skipping = true;
    }
  }

  // Counts the line and cuts it at its NUL, or drops the '\r' before its '\n'.
  bool EndLine(std::string_view& line, bool terminated) {
    ++line_number_;
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos) {
      line = line.substr(0, nul);
    } else if (terminated && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return true;
  }

  void Report(const char* what) {
    if (file_.problems.size() < RegFile::kProblemsKept) {
      file_.problems.push_back({line_number_, what});
    }
    ++file_.problem_count;
  }

  size_t KeyFor(const std::string& path) {
    auto [it, added] = key_index_.try_emplace(FoldCase(path), file_.keys.size());
    if (added) {
      file_.keys.push_back(RegKey{path, false, {}});
      value_index_.emplace_back();
    }
    return it->second;
  }

  RegValue& ValueFor(size_t key, const std::string& name) {
    std::vector<RegValue>& values = file_.keys[key].values;
    auto [it, added] = value_index_[key].try_emplace(FoldCase(name), values.size());
    if (added) values.push_back(RegValue{name, kRegNone, {}});
    return values[it->second];
  }

  // `rest` follows the '['.
  void LoadKey(std::string_view rest) {
    current_.reset();
    std::u16string name;
    if (!UnescapeRegistryText(rest, ']', name)) {
      Report("Malformed key");
      Report("Error creating key");
      return;
    }
    // What follows the ']' (the time of the last change) is not needed.
    if (name.empty() || name[0] == 0) {  // the loader's test for "the hive itself"
      current_ = KeyFor("");
      return;
    }
    std::string path;
    for (size_t start = 0; start <= name.size();) {
      size_t stop = name.find(u'\\', start);
      if (stop == std::u16string::npos) stop = name.size();
      if (stop - start > kMaxKeyNameUnits) {
        if (!path.empty()) KeyFor(path);  // the keys before this one were made
        Report("Error creating key");
        return;
      }
      if (stop > start) {
        if (!path.empty()) path += '\\';
        path += Utf16ToUtf8(name.substr(start, stop - start));
      }
      start = stop + 1;
    }
    current_ = KeyFor(path);
  }

  void LoadValue(std::string_view line) {
    std::u16string name;
    size_t pos = 1;
    if (line[0] == '"') {
      const std::optional<size_t> used = UnescapeRegistryText(line.substr(1), '"', name);
      if (!used) {
        Report("Malformed value name");
        return;
      }
      pos += *used;
    }
    pos = SkipSpaces(line, pos);
    if (pos >= line.size() || line[pos] != '=') {
      Report("Malformed value name");
      return;
    }
    pos = SkipSpaces(line, pos + 1);
    if (name.size() > kMaxValueNameUnits) {  // Wine drops it without a word
      Report("Value name too long");
      return;
    }
    // The value exists from here on, whatever its data turn out to be.
    RegValue& value = ValueFor(*current_, Utf16ToUtf8(name));
    if (!LoadData(line.substr(pos), value)) {
      value.type = kRegNone;
      value.data.clear();
      Report("Malformed value");
    }
  }

  // Parses the data after "name=" into value; false when they are malformed.
  bool LoadData(std::string_view s, RegValue& value) {
    enum class Parse { kString, kDword, kHex };
    struct Tag {
      std::string_view text;
      std::uint32_t type;
      Parse parse;
    };
    static constexpr Tag kTags[] = {
        {"\"", kRegSz, Parse::kString},
        {"str:\"", kRegSz, Parse::kString},
        {"str(2):\"", kRegExpandSz, Parse::kString},
        {"str(7):\"", kRegMultiSz, Parse::kString},
        {"hex:", kRegBinary, Parse::kHex},
        {"dword:", kRegDword, Parse::kDword},
        {"hex(", 0, Parse::kHex},  // "hex(<type in hex>):"
    };
    const Tag* tag = nullptr;
    for (const Tag& t : kTags) {
      if (s.substr(0, t.text.size()) == t.text) {
        tag = &t;
        break;
      }
    }
    if (tag == nullptr) return false;
    std::uint32_t type = tag->type;
    s.remove_prefix(tag->text.size());
    if (tag->text == "hex(") {
      const Number n = ParseHexNumber(s);
      if (s.substr(n.length, 2) != "):") return false;
      type = static_cast<std::uint32_t>(n.value);
      s.remove_prefix(n.length + 2);
    }

    std::vector<std::uint8_t> data;
    switch (tag->parse) {
      case Parse::kString: {
        std::u16string units;
        if (!UnescapeRegistryText(s, '"', units)) return false;
        units.push_back(0);  // the loader stores the string with its terminator
        AppendUnits(units, data);
        break;
      }
      case Parse::kDword: {
        const auto dword = static_cast<std::uint32_t>(ParseHexNumber(s).value);
        for (int shift = 0; shift < 32; shift += 8) {
          data.push_back(static_cast<std::uint8_t>(dword >> shift));
        }
        break;
      }
      case Parse::kHex:
        for (;;) {
          size_t p = 0;
          while (p < s.size() && HexValue(s[p]) >= 0) {
            const Number n = ParseHexNumber(s.substr(p));
            if (n.value > 0xFF) return false;
            data.push_back(static_cast<std::uint8_t>(n.value));
            p = SkipSpaces(s, p + n.length);
            if (p < s.size() && s[p] == ',') ++p;
            p = SkipSpaces(s, p);
          }
          p = SkipSpaces(s, p);
          if (p == s.size()) break;
          // A backslash continues the list on the next line, whatever follows
          // it here, and whatever that next line is.
          if (s[p] != '\\') return false;
          if (!NextLine(s, true)) return false;
          s.remove_prefix(SkipSpaces(s, 0));
        }
        break;
    }
    value.type = type;
    value.data = std::move(data);
    return true;
  }

  void LoadKeyOption(std::string_view line) {
    if (line.substr(0, 5) == "#link") file_.keys[*current_].link = true;
    // "#time=" and "#class=" are not needed; unknown options are ignored.
  }

  // Options while no key is current (before the first key, or after a key line
  // that failed); false ends the load.
  bool LoadGlobalOption(std::string_view line) {
    if (line.substr(0, 6) != "#arch=") return true;  // unknown options are ignored
    const std::string_view name = line.substr(6);
    const Arch arch = name == "win32"   ? Arch::kWin32
                      : name == "win64" ? Arch::kWin64
                                        : Arch::kUnknown;
    if (arch == Arch::kUnknown) {
      Report("Unknown architecture");
      return false;
    }
    if (arch_ == Arch::kUnknown) {
      arch_ = arch;
    } else if (arch != arch_) {
      Report("Mismatched architecture");
      return false;
    }
    return true;
  }

  RegFile Finish() {
    file_.win64 = arch_ == Arch::kWin64;
    return std::move(file_);
  }

  const std::function<std::string_view()>& next_;
  const size_t long_line_;
  std::string_view piece_;  // the piece being read, from pos_
  size_t pos_ = 0;
  bool ended_ = false;      // next_ gave the empty piece
  std::string carry_;       // a line across pieces, as far as it is kept
  bool carried_ = false;    // the last line returned lies in carry_
  int line_number_ = 0;
  RegFile file_;
  std::unordered_map<std::string, size_t> key_index_;                 // folded path -> file_.keys
  std::vector<std::unordered_map<std::string, size_t>> value_index_;  // per key: folded name
  std::optional<size_t> current_;  // the key that value lines go to
  Arch arch_ = Arch::kUnknown;
};

}  // namespace

std::optional<RegFile> ParseWineRegistry(std::string_view text) {
  bool given = false;
  const std::function<std::string_view()> next = [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  };
  return Loader(next, kLongLine).Run();
}

std::optional<RegFile> ParseWineRegistry(const std::function<std::string_view()>& next,
                                         std::size_t long_line) {
  return Loader(next, long_line).Run();
}

}  // namespace veltrask::registry
