// Fuzzes the YAML reading of the launchers' files (Lutris' games, Bottles'
// bottle.yml and data.yml), which lie in the player's home and may be
// hand-edited or half-written.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour:
// - every scalar given has the keys that lead to it;
// - what the scalars kept hold stays within twice the text (aliases copy);
// - FindYamlScalar gives the last of the scalars YamlScalars gives for the
//   same keys.
#include <cstdint>
#include <string>
#include <string_view>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto all = locate::YamlScalars(text, [](const std::vector<std::string>&) { return true; });
  if (all) {
    size_t kept = 0;
    for (const locate::YamlScalar& s : *all) {
      fuzz::Require(!s.keys.empty(), "a scalar without keys");
      kept += s.value.size();
    }
    fuzz::Require(kept <= 2 * size + 4096, "the scalars kept outgrow the text");
  }
  const auto wanted = [](const std::vector<std::string>& keys) {
    return keys.size() == 2 && keys[0] == "game" && keys[1] == "prefix";
  };
  const auto some = locate::YamlScalars(text, wanted);
  const auto one = locate::FindYamlScalar(text, "game", "prefix");
  if (some && !some->empty()) {
    fuzz::Require(one && *one == some->back().value, "FindYamlScalar is not the last scalar");
  } else {
    fuzz::Require(!one, "FindYamlScalar finds what YamlScalars does not");
  }
  return 0;
}
