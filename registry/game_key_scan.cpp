#include "registry/game_key_scan.h"

#include <algorithm>
#include <cstring>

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
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  for (size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 2)) {
    if (at + 1 == line.size() || line[at + 1] != '\\') return false;
  }
  return true;
}

// Whether the text of a key line after its '[' names a key with the game's
// name as one of its components (or, past its ']', holds the name anyway,
// which can only find the name where the loader would not).
bool KeyLineNamesGame(std::string_view line) {
  std::u16string units;
  if (SearchableAsItIs(line)) {
    units.reserve(line.size());
    for (const char c : line) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  } else {
    UnescapeRegistryText(line, ']', units);  // what it read also when the ']' is missing
  }
  return ContainsName(units);
}

}  // namespace

void GameKeyScan::Feed(std::string_view bytes) {
  while (!bytes.empty() && !decided_) {
    switch (state_) {
      case State::kHeader:
      case State::kKeyLine: {
        const size_t end = std::min(bytes.find('\n'), bytes.size());
        if (!cut_) {
          std::string_view part = bytes.substr(0, end);
          // A NUL ends the line's text, as the loader reads C strings.
          if (const size_t nul = part.find('\0'); nul != std::string_view::npos) {
            part = part.substr(0, nul);
            cut_ = true;
          }
          const size_t limit = state_ == State::kHeader ? kHeader.size() + 1 : kMaxKeyLine;
          if (line_.size() + part.size() > limit) {
            // A header this long is not the header; a key line this long is
            // not kept, and may name the key.
            Decide(state_ == State::kKeyLine);
            return;
          }
          line_.append(part);
        }
        if (end == bytes.size()) return;
        bytes.remove_prefix(end + 1);
        if (state_ == State::kHeader) {
          EndHeader();
        } else {
          EndKeyLine();
        }
        break;
      }
      case State::kLineStart: {
        const char c = bytes.front();
        bytes.remove_prefix(1);
        if (c == '[') {
          state_ = State::kKeyLine;
          line_.clear();
          cut_ = false;
        } else if (c != '\n' && !IsLeadingSpace(c)) {
          state_ = State::kSkipLine;
        }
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

bool GameKeyScan::Finish() {
  // A file that ends in its first line names no key, whatever that line is;
  // a last key line without its line break is still a key line.
  if (!decided_) Decide(state_ == State::kKeyLine && KeyLineNamesGame(line_));
  return answer_;
}

bool TextMayNameGameKey(std::string_view text) {
  GameKeyScan scan;
  scan.Feed(text);
  return scan.Finish();
}

}  // namespace veltrask::registry
