// The quick look into a Wine prefix's registry file: whether it may name the
// game's key, without parsing it.
//
// Only key lines can name a key "Need for Speed Most Wanted": those that hold
// the name as it is (in any letter case), and those whose escapes or bytes
// outside ASCII decode to it (decoded as the loader decodes them,
// UnescapeRegistryText). Every other line is skipped to its end. The answer is
// "no" only where a WineRegistry on the same text finds the key in no view and
// through no link, since every key it reaches by that name is a key the file
// names; a key line too long to keep is taken as one that may name it.
//
// Fed in pieces of any size, the scan takes time linear in the text and keeps
// at most one key line (up to kMaxKeyLine bytes) of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrask::registry {

class GameKeyScan {
 public:
  // Key lines longer than this are not kept: they count as naming the key.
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
  enum class State { kHeader, kLineStart, kKeyLine, kSkipLine };

  void EndHeader();
  void EndKeyLine();
  void Decide(bool answer) {
    decided_ = true;
    answer_ = answer;
  }

  State state_ = State::kHeader;
  std::string line_;  // kHeader, kKeyLine: the line so far (after its '[')
  bool cut_ = false;  // a NUL ended the line's text: the rest is not kept
  bool decided_ = false;
  bool answer_ = false;
};

// GameKeyScan over a whole text.
bool TextMayNameGameKey(std::string_view text);

}  // namespace veltrask::registry
