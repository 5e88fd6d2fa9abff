// Fuzzes the reading of Steam's text libraryfolders.vdf (Valve's KeyValues,
// read by hand: no library reads it), from the player's home, in both the
// format before 2021 and the one since.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour, the paths it gives hold no more bytes than the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto paths = locate::VdfPaths(text)) {
    size_t kept = 0;
    for (const std::string& p : *paths) kept += p.size();
    fuzz::Require(kept <= size, "the paths outgrow the text");
  }
  return 0;
}
