// Fuzzes the reading of veltrask.conf, the settings file in the player's home
// that keeps the folder chosen by hand: the player may edit it, another tool
// may write it, a crash may leave it half written.
//
// Input: the whole text of a file. Besides running free of crashes and
// undefined behaviour:
// - a text with a NUL byte names no folder (never half a name);
// - a folder or prefix read holds no line end: no '\n', no '\r' at its end
//   unless the line had two;
// - an entry written back (ConfigText) reads back as the same entry, when its
//   names hold no '\r' (which a save refuses);
// - a UTF-8 byte-order mark before the text changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "locate/config_text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Place> entry = locate::ParseConfigText(text);
  if (text.find('\0') != std::string_view::npos) {
    fuzz::Require(!entry.has_value(), "a text with a NUL names a folder");
  }
  if (text.rfind("\xEF\xBB\xBF", 0) != 0) {  // one mark only is no part of the text
    const std::optional<Place> marked =
        locate::ParseConfigText("\xEF\xBB\xBF" + std::string(text));
    fuzz::Require(marked.has_value() == entry.has_value() &&
                      (!entry || (marked->folder == entry->folder && marked->prefix == entry->prefix)),
                  "a byte-order mark changes what is read");
  }
  if (!entry) return 0;
  fuzz::Require(!entry->folder.empty(), "an entry without a folder");
  for (const std::string* name : {&entry->folder, &entry->prefix}) {
    fuzz::Require(name->find('\n') == std::string::npos, "a name holds a line end");
    fuzz::Require(name->size() <= size, "a name outgrows the text");
    if (!name->empty() && name->back() == '\r') {
      fuzz::Require(text.find("\r\r") != std::string_view::npos, "a name keeps the line's '\\r'");
    }
  }
  if (entry->folder.find('\r') == std::string::npos &&
      entry->prefix.find('\r') == std::string::npos) {
    const std::optional<Place> again =
        locate::ParseConfigText(locate::ConfigText(*entry));
    fuzz::Require(again.has_value() && again->folder == entry->folder &&
                      again->prefix == entry->prefix,
                  "an entry written back reads back otherwise");
  }
  return 0;
}
