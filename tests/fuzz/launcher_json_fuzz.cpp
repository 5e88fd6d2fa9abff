// Fuzzes the JSON reading of the launchers' files (Heroic's GamesConfig and
// sideload library, Faugus' games.json), which lie in the player's home.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour:
// - both readers agree on whether the text can be read (one parser, one
//   depth bound);
// - a record keeps the members wanted, and no other, as they are when all
//   are wanted;
// - what they keep holds no more than the text does.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto prefixes = locate::JsonWinePrefixes(text);
  std::vector<locate::JsonRecord> all, some;
  const bool read = locate::JsonArrayRecords(
      text, [](std::string_view) { return true; },
      [&](locate::JsonRecord& r) { all.push_back(r); });
  const bool read_some = locate::JsonArrayRecords(
      text, [](std::string_view key) { return key == "a/b"; },
      [&](locate::JsonRecord& r) { some.push_back(r); });
  fuzz::Require(read_some == read, "what is wanted changes what is read");
  fuzz::Require(read || (all.empty() && some.empty()), "a text that cannot be read gave records");
  fuzz::Require(some.size() == all.size(), "what is wanted changes the records");
  for (size_t i = 0; i < some.size(); ++i) {
    const auto in_all = all[i].find("a/b");
    const auto in_some = some[i].find("a/b");
    fuzz::Require(some[i].size() <= 1 && (in_all == all[i].end()) == (in_some == some[i].end()) &&
                      (in_some == some[i].end() || in_some->second == in_all->second),
                  "a record keeps other than what is wanted");
  }
  fuzz::Require(prefixes.has_value() == read, "the readers disagree on the text");
  if (prefixes) {
    size_t kept = 0;
    for (const std::string& p : *prefixes) kept += p.size();
    fuzz::Require(kept <= size, "the prefixes outgrow the text");
  }
  size_t kept = 0;
  for (const locate::JsonRecord& r : all) {
    for (const auto& [key, value] : r) kept += value.size();
  }
  fuzz::Require(kept <= size, "the records outgrow the text");
  return 0;
}
