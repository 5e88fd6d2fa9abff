// Fuzzes the reading of Steam's text libraryfolders.vdf (Valve's KeyValues,
// read by hand: no library reads it), from the player's home, in both the
// format before 2021 and the one since, and of an app's name in an
// appmanifest_<id>.acf.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour, the paths and the name it gives hold no more bytes
// than the text, a text that gives no paths gives no name, and a UTF-8
// byte-order mark before the text changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto paths = locate::VdfPaths(text);
  if (paths) {
    size_t kept = 0;
    for (const std::string& p : *paths) kept += p.size();
    fuzz::Require(kept <= size, "the paths outgrow the text");
  }
  const auto name = locate::VdfAppName(text);
  fuzz::Require(!name || name->size() <= size, "the name outgrows the text");
  fuzz::Require(paths || !name, "a malformed text gave a name");
  if (text.rfind("\xEF\xBB\xBF", 0) != 0) {  // one mark only is no part of the text
    fuzz::Require(locate::VdfPaths("\xEF\xBB\xBF" + std::string(text)) == paths,
                  "a byte-order mark changes what is read");
    fuzz::Require(locate::VdfAppName("\xEF\xBB\xBF" + std::string(text)) == name,
                  "a byte-order mark changes the name");
  }
  return 0;
}
