// Fuzzes the YAML reading of the launchers' files (Lutris' games, Bottles'
// bottle.yml and data.yml), which lie in the player's home and may be
// hand-edited or half-written.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour:
// - every scalar given has the keys that lead to it, and only wanted ones
//   are given;
// - what the scalars kept hold stays within twice the text (aliases copy);
// - FindYamlScalar gives the last of the scalars YamlScalars gives for the
//   same keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "locate/launcher_files.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t kept = 0;
  const bool read = locate::YamlScalars(
      text, [](const std::vector<std::string>&) { return true; },
      [&](const std::vector<std::string>& keys, const std::string& value) {
        fuzz::Require(!keys.empty(), "a scalar without keys");
        kept += value.size();
      });
  if (read) fuzz::Require(kept <= 2 * size + 4096, "the scalars kept outgrow the text");
  const auto wanted = [](const std::vector<std::string>& keys) {
    return keys.size() == 2 && keys[0] == "game" && keys[1] == "prefix";
  };
  std::optional<std::string> last;
  const bool read_some = locate::YamlScalars(
      text, wanted, [&](const std::vector<std::string>& keys, const std::string& value) {
        fuzz::Require(wanted(keys), "a scalar that is not wanted");
        last = value;
      });
  const auto one = locate::FindYamlScalar(text, "game", "prefix");
  if (read_some && last) {
    fuzz::Require(one && *one == *last, "FindYamlScalar is not the last scalar");
  } else {
    fuzz::Require(!one, "FindYamlScalar finds what YamlScalars does not");
  }
  return 0;
}
