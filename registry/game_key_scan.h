// The quick look into a Wine prefix's registry file (system.reg or user.reg):
// whether it may name the game, without parsing it.
//
// The game is named by a key whose last name is game::kGameKeyName (each of
// game::kGameKeys) and by an installed program's value DisplayName that
// game::NamesTheGame accepts. So two kinds of lines may name it:
// - key lines that hold the key's name as it is (in any letter case), and
//   those whose escapes or bytes outside ASCII decode to it (decoded as the
//   loader decodes them, UnescapeRegistryText);
// - value lines whose name decodes to "DisplayName" (in any letter case) and
//   whose data are a string (plain, str: or str(2):) that holds
//   game::kTitleWords, or are hex(...) bytes (which may be a string written
//   as UTF-16).
// Every other line is skipped to its end. The answer is "no" only where a
// WineRegistry on the same text finds no key of that name in any view or
// through any link, and no DisplayName string that names the game, since
// every such key or value it reaches is one the file names; a key or value
// line too long to keep is taken as one that may name it.
//
// Fed in pieces of any size, the scan takes time linear in the text and keeps
// at most one key or value line (up to kMaxKeyLine bytes) of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrask::registry {

class GameKeyScan {
 public:
  // Key and value lines longer than this are not kept: they count as naming
  // the game.
  static constexpr std::size_t kMaxKeyLine = 1024 * 1024;

  // The next bytes of the file. Once decided(), further bytes are ignored.
  void Feed(std::string_view bytes);
  // The end of the file. Returns the answer: true when the text may name the
  // key, false when it certainly names none or is not a registry file (its
  // first line is not exactly "WINE REGISTRY Version 2").
  bool Finish();

  // True once the answer no longer depends on what follows.
  bool decided() const { return decided_; }

 private:
  enum class State { kHeader, kLineStart, kKeyLine, kValueLine, kSkipLine };

  void EndHeader();
  void EndKeyLine();
  void EndValueLine();
  void Decide(bool answer) {
    decided_ = true;
    answer_ = answer;
  }

  State state_ = State::kHeader;
  std::string line_;  // kHeader, kKeyLine, kValueLine: the line so far (after its '[' or '"')
  bool cut_ = false;  // a NUL ended the line's text: the rest is not kept
  bool decided_ = false;
  bool answer_ = false;
};

// GameKeyScan over a whole text.
bool TextMayNameGameKey(std::string_view text);

}  // namespace veltrask::registry
