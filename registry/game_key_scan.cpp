#include "registry/game_key_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "game/game.h"
#include "registry/wine_registry_file.h"

namespace veltrask::registry {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// The loader's white space at the start of a line (isspace() of the "C"
// locale, but for the line break itself).
bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// ASCII letters made small; anything outside ASCII matches no letter of the
// name (Wine folds no letter outside ASCII to one of these).
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The key's last name in small letters, as UTF-16 units.
std::u16string FoldedGameKeyName() {
  std::u16string name;
  for (const char* c = game::kGameKeyName; *c != '\0'; ++c) {
    name += AsciiLower(static_cast<char16_t>(static_cast<unsigned char>(*c)));
  }
  return name;
}

const std::u16string& GameKeyName() {
  static const std::u16string name = FoldedGameKeyName();
  return name;
}

bool ContainsName(const std::u16string& units) {
  const std::u16string& name = GameKeyName();
  return std::search(units.begin(), units.end(), name.begin(), name.end(),
                     [](char16_t a, char16_t b) { return AsciiLower(a) == b; }) != units.end();
}

// Whether `line` can be searched as it is: it is ASCII (the loader decodes
// bytes of 0x80 and above as UTF-8 and drops those that are not, which can
// join the letters around them) and every backslash in it is half of a
// "\\\\" (an escaped backslash, which cannot stand for a letter of a name).
// Most key lines are so.
bool SearchableAsItIs(std::string_view line) {
  // Eight bytes at a time for a byte of 0x80 or above.
  size_t at = 0;
  for (; at + 8 <= line.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + at, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; at < line.size(); ++at) {
    if (static_cast<unsigned char>(line[at]) >= 0x80) return false;
  }
  for (const char* p = line.data(), *stop = p + line.size();;) {
    p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(stop - p)));
    if (p == nullptr) return true;
    if (p + 1 == stop || p[1] != '\\') return false;
    p += 2;
  }
}

// The name's bytes in small letters, and for each byte how far a search may
// move on when the window's last byte is that one (Horspool's table, the same
// for a letter in either case).
struct NameSearch {
  std::string name;
  std::array<std::uint8_t, 256> shift{};
  NameSearch() {
    for (const char16_t c : GameKeyName()) name += static_cast<char>(c);
    const size_t n = name.size();
    shift.fill(static_cast<std::uint8_t>(n));
    for (size_t i = 0; i + 1 < n; ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      shift[c] = static_cast<std::uint8_t>(n - 1 - i);
      if (c >= 'a' && c <= 'z') shift[c - 32] = static_cast<std::uint8_t>(n - 1 - i);
    }
  }
};

const NameSearch& Search() {
  static const NameSearch search;
  return search;
}

// Whether the bytes of `line` hold the name in any letter case.
bool HoldsNameAsItIs(std::string_view line) {
  const NameSearch& search = Search();
  const size_t n = search.name.size();
  for (size_t i = 0; i + n <= line.size();) {
    const auto last = static_cast<unsigned char>(line[i + n - 1]);
    size_t k = n;
    while (k > 0 && AsciiLower(static_cast<unsigned char>(line[i + k - 1])) ==
                        static_cast<unsigned char>(search.name[k - 1])) {
      --k;
    }
    if (k == 0) return true;
    i += search.shift[last];
  }
  return false;
}

// Whether the text of a key line after its '[' names a key with the game's
// name as one of its components (or, past its ']', holds the name anyway,
// which can only find the name where the loader would not). A line whose bytes
// hold the name as they are may name the key: no escape before the name can
// take its first letter ('N' is no hex or octal digit), and where the
// loader's decoding took a letter the answer is only a read too many.
bool KeyLineNamesGame(std::string_view line) {
  if (HoldsNameAsItIs(line)) return true;
  if (SearchableAsItIs(line)) return false;
  std::u16string units;
  UnescapeRegistryText(line, ']', units);  // what it read also when the ']' is missing
  return ContainsName(units);
}

// The loader's blanks between a value's name, its '=' and its data.
bool IsValueSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

size_t SkipValueSpaces(std::string_view s, size_t i) {
  while (i < s.size() && IsValueSpace(s[i])) ++i;
  return i;
}

// Whether `text` holds game::kTitleWords with its ASCII letters in any case.
bool HoldsTitleWords(std::u16string_view text) {
  const std::string_view words = game::kTitleWords;
  return std::search(text.begin(), text.end(), words.begin(), words.end(),
                     [](char16_t a, char b) { return AsciiLower(a) == static_cast<unsigned char>(b); }) !=
         text.end();
}
bool HoldsTitleWords(std::string_view bytes) {
  const std::string_view words = game::kTitleWords;
  return std::search(bytes.begin(), bytes.end(), words.begin(), words.end(), [](char a, char b) {
           return AsciiLower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
         }) != bytes.end();
}

bool EqualsAsciiFolded(std::string_view a, std::string_view folded) {
  return a.size() == folded.size() &&
         std::equal(a.begin(), a.end(), folded.begin(), [](char x, char y) {
           return AsciiLower(static_cast<unsigned char>(x)) == static_cast<unsigned char>(y);
         });
}

// Whether the text of a value line after its opening '"' is a DisplayName
// whose data may name the game (see the header).
bool ValueLineNamesGame(std::string_view line) {
  static const std::string kName = [] {
    std::string name = game::kDisplayNameValue;
    for (char& c : name) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
    return name;
  }();
  size_t pos = 0;
  const size_t quote = line.find('"');
  if (quote == std::string_view::npos) return false;  // a malformed name: no value
  const std::string_view raw = line.substr(0, quote);
  if (SearchableAsItIs(raw)) {
    if (!EqualsAsciiFolded(raw, kName)) return false;
    pos = quote + 1;
  } else {
    std::u16string units;
    const std::optional<size_t> used = UnescapeRegistryText(line, '"', units);
    if (!used || units.size() != kName.size() ||
        !std::equal(units.begin(), units.end(), kName.begin(), [](char16_t u, char c) {
          return AsciiLower(u) == static_cast<unsigned char>(c);
        })) {
      return false;
    }
    pos = *used;
  }
  pos = SkipValueSpaces(line, pos);
  if (pos >= line.size() || line[pos] != '=') return false;
  std::string_view data = line.substr(SkipValueSpaces(line, pos + 1));
  if (data.substr(0, 4) == "hex(") return true;
  bool string = false;
  for (const std::string_view tag : {"\"", "str:\"", "str(2):\""}) {
    if (data.substr(0, tag.size()) == tag) {
      data.remove_prefix(tag.size());
      string = true;
      break;
    }
  }
  if (!string) return false;
  const size_t end = data.find('"');
  if (end != std::string_view::npos && SearchableAsItIs(data.substr(0, end))) {
    return HoldsTitleWords(data.substr(0, end));
  }
  std::u16string units;
  if (!UnescapeRegistryText(data, '"', units)) return false;  // a malformed string: no name
  return HoldsTitleWords(units);
}

}  // namespace

void GameKeyScan::Feed(std::string_view bytes) {
  while (!bytes.empty() && !decided_) {
    switch (state_) {
      case State::kHeader:
      case State::kKeyLine:
      case State::kValueLine: {
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        const size_t end = nl == nullptr ? bytes.size()
                                         : static_cast<size_t>(static_cast<const char*>(nl) -
                                                               bytes.data());
        // Most key lines lie whole in the piece fed: they are looked at where
        // they are, without a copy.
        if (state_ != State::kHeader && line_.empty() && !cut_ && end < bytes.size() &&
            end <= kMaxKeyLine && std::memchr(bytes.data(), '\0', end) == nullptr) {
          const std::string_view line = bytes.substr(0, end);
          if (state_ == State::kKeyLine ? KeyLineNamesGame(line) : ValueLineNamesGame(line)) {
            Decide(true);
            return;
          }
          bytes.remove_prefix(end + 1);
          state_ = State::kLineStart;
          break;
        }
        if (!cut_) {
          std::string_view part = bytes.substr(0, end);
          // A NUL ends the line's text, as the loader reads C strings.
          if (const size_t nul = part.find('\0'); nul != std::string_view::npos) {
            part = part.substr(0, nul);
            cut_ = true;
          }
          const size_t limit = state_ == State::kHeader ? kHeader.size() + 1 : kMaxKeyLine;
          if (line_.size() + part.size() > limit) {
            // A header this long is not the header; a key or value line this
            // long is not kept, and may name the game.
            Decide(state_ != State::kHeader);
            return;
          }
          line_.append(part);
        }
        if (end == bytes.size()) return;
        bytes.remove_prefix(end + 1);
        if (state_ == State::kHeader) {
          EndHeader();
        } else if (state_ == State::kKeyLine) {
          EndKeyLine();
        } else {
          EndValueLine();
        }
        break;
      }
      case State::kLineStart: {
        // Line after line in the piece, to the next key line: the others are
        // skipped to their ends at once.
        const char* at = bytes.data();
        const char* const stop = at + bytes.size();
        while (at < stop) {
          const char c = *at++;
          if (c == '[' || c == '"') {
            state_ = c == '[' ? State::kKeyLine : State::kValueLine;
            line_.clear();
            cut_ = false;
            break;
          }
          if (c == '\n' || IsLeadingSpace(c)) continue;
          const void* nl = std::memchr(at, '\n', static_cast<size_t>(stop - at));
          if (nl == nullptr) {
            state_ = State::kSkipLine;
            at = stop;
            break;
          }
          at = static_cast<const char*>(nl) + 1;
        }
        bytes.remove_prefix(static_cast<size_t>(at - bytes.data()));
        break;
      }
      case State::kSkipLine: {
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        if (nl == nullptr) return;
        bytes.remove_prefix(static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) + 1);
        state_ = State::kLineStart;
        break;
      }
    }
  }
}

void GameKeyScan::EndHeader() {
  std::string_view line = line_;
  // One '\r' before the line break is dropped, unless a NUL cut the line.
  if (!cut_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line != kHeader) return Decide(false);
  state_ = State::kLineStart;
  line_.clear();
}

void GameKeyScan::EndKeyLine() {
  if (KeyLineNamesGame(line_)) return Decide(true);
  state_ = State::kLineStart;
  line_.clear();
}

void GameKeyScan::EndValueLine() {
  if (ValueLineNamesGame(line_)) return Decide(true);
  state_ = State::kLineStart;
  line_.clear();
}

bool GameKeyScan::Finish() {
  // A file that ends in its first line names no key, whatever that line is;
  // a last key or value line without its line break is still such a line.
  if (!decided_) {
    Decide((state_ == State::kKeyLine && KeyLineNamesGame(line_)) ||
           (state_ == State::kValueLine && ValueLineNamesGame(line_)));
  }
  return answer_;
}

bool TextMayNameGameKey(std::string_view text) {
  GameKeyScan scan;
  scan.Feed(text);
  return scan.Finish();
}

}  // namespace veltrask::registry
