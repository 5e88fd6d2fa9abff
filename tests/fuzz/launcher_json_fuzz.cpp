// Fuzzes the JSON reading of the launchers' files (Heroic's GamesConfig and
// sideload library, Faugus' games.json), which lie in the player's home.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour:
// - both readers agree on whether the text can be read (one parser, one
//   depth bound);
// - what they keep holds no more than the text does.
#include <cstdint>
#include <string>
#include <string_view>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto prefixes = locate::JsonWinePrefixes(text);
  const auto records = locate::JsonArrayRecords(text);
  fuzz::Require(prefixes.has_value() == records.has_value(), "the readers disagree on the text");
  if (prefixes) {
    size_t kept = 0;
    for (const std::string& p : *prefixes) kept += p.size();
    fuzz::Require(kept <= size, "the prefixes outgrow the text");
  }
  if (records) {
    size_t kept = 0;
    for (const locate::JsonRecord& r : *records) {
      for (const auto& [key, value] : r) kept += value.size();
    }
    fuzz::Require(kept <= size, "the records outgrow the text");
  }
  return 0;
}
