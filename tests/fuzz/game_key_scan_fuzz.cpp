// Fuzzes GameKeyScan, the quick look into a Wine prefix's system.reg that
// decides whether the locator reads the prefix's registry at all. The files
// are the player's: any of them may be hand-edited, half-written or not a
// registry file at all.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour:
// - the scan never says "no" where the registry file's parser finds a key
//   with a component "Need for Speed Most Wanted" (in any letter case, as
//   Wine folds it), or a string value DisplayName (REG_SZ or REG_EXPAND_SZ)
//   that holds "most wanted" in any letter case (an installed program's
//   entry that may name the game): a "no" there would hide the player's game;
// - the answer does not depend on how the text is cut into the pieces the
//   scan is fed (the file is read in blocks).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "game/game.h"
#include "registry/game_key_scan.h"
#include "registry/wine_registry_file.h"
#include "tests/fuzz/fuzz_check.h"

namespace veltrask::fuzz {
namespace {

bool ParserFindsGameKey(std::string_view text) {
  const std::optional<registry::RegFile> file = registry::ParseWineRegistry(text);
  if (!file) return false;
  const std::string name = FoldCase(game::kGameKeyName);
  for (const registry::RegKey& key : file->keys) {
    const std::string path = FoldCase(key.path);
    for (size_t start = 0; start <= path.size();) {
      const size_t stop = std::min(path.find('\\', start), path.size());
      if (path.compare(start, stop - start, name) == 0 && stop - start == name.size()) return true;
      start = stop + 1;
    }
  }
  return false;
}

bool ParserFindsDisplayName(std::string_view text) {
  const std::optional<registry::RegFile> file = registry::ParseWineRegistry(text);
  if (!file) return false;
  for (const registry::RegKey& key : file->keys) {
    for (const registry::RegValue& value : key.values) {
      if (FoldCase(value.name) != "displayname" || (value.type != 1 && value.type != 2)) continue;
      std::string ascii;  // the UTF-16LE units below 128, folded; the others as '?'
      for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
        const unsigned unit = value.data[i] | (static_cast<unsigned>(value.data[i + 1]) << 8u);
        const char c = unit < 128 ? static_cast<char>(unit) : '?';
        ascii += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      if (ascii.find(game::kTitleWords) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace veltrask::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool whole = registry::TextMayNameGameKey(text);
  if (fuzz::ParserFindsGameKey(text)) fuzz::Require(whole, "no, where the parser finds the key");
  if (fuzz::ParserFindsDisplayName(text)) {
    fuzz::Require(whole, "no, where the parser finds a DisplayName that may name the game");
  }

  // Pieces whose lengths come from the text's own bytes, 1 to 64.
  registry::GameKeyScan scan;
  for (size_t at = 0, k = 0; at < size; ++k) {
    const size_t piece = 1 + (size > 0 ? data[(k * 7) % size] % 64 : 0);
    scan.Feed(text.substr(at, piece));
    at += piece;
  }
  fuzz::Require(scan.Finish() == whole, "the answer depends on how the text is cut");
  return 0;
}
