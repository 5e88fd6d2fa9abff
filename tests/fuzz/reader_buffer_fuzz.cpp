// Fuzzes what Registry::ReadStringValue makes of the bytes a query hands back:
// the fake's QueryValue writes fuzzer-chosen bytes (any count up to the
// capacity the reader offers), with any type and any status.
//
// Input: bytes 0-3 the query's status, 4-7 the type it reports (both
// little-endian 32-bit; missing bytes count as zero), then the data it writes;
// bytes beyond the capacity are not written. The fake writes even when the
// status is a failure: the buffer's contents are then undefined.
//
// Checked for each:
// - the key is opened once, queried once with that handle, and closed once;
//   the fake writes as much as the reader says its buffer holds, so a reader
//   that claims more than it has overflows under AddressSanitizer;
// - a failed query gives kFailed with the query's status;
// - a successful one gives kFailed with kInvalidData when the buffer holds
//   nothing but spaces, and otherwise kText in valid UTF-8, with no leading
//   space and no more than 254 units; a terminated UTF-16 string without
//   leading spaces reads back as exactly itself;
// - the same Registry then reads a plain value correctly: nothing of the
//   fuzzed read stays behind in its buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "tests/fuzz/fuzz_check.h"

namespace veltrask::fuzz {
namespace {

using registry::KeyHandle;
using registry::ReadResult;
using registry::RootKey;
using Kind = ReadResult::Kind;

constexpr KeyHandle kHandle = 0x4D57;
constexpr std::uint8_t kSpace = 0x20;

struct Script {
  long status = registry::kSuccess;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

// One key, always there; its one value is whatever the script says.
class ScriptedRegistry : public registry::RegistryAccess {
 public:
  long OpenKey(RootKey, const std::string&, KeyHandle* key) override {
    Require(!open_, "a second key opened while one is open");
    open_ = true;
    ++opens;
    *key = kHandle;
    return registry::kSuccess;
  }

  long QueryValue(KeyHandle key, const std::string&, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override {
    Require(open_ && key == kHandle, "a query on a key that is not open");
    ++queries;
    capacity = *size;
    written = std::min<size_t>(script.data.size(), *size);
    if (written > 0) std::memcpy(data, script.data.data(), written);
    *type = script.type;
    *size = static_cast<std::uint32_t>(written);
    return script.status;
  }

  long CloseKey(KeyHandle key) override {
    Require(open_ && key == kHandle, "a close of a key that is not open");
    open_ = false;
    ++closes;
    return registry::kSuccess;
  }

  Script script;
  int opens = 0, queries = 0, closes = 0;
  std::uint32_t capacity = 0;  // as the last query was told
  size_t written = 0;          // bytes the last query wrote

 private:
  bool open_ = false;
};

std::uint32_t LittleEndian(const std::uint8_t* data, size_t size, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4 && at + i < size; ++i) value |= std::uint32_t{data[at + i]} << (8 * i);
  return value;
}

Script ScriptFrom(const std::uint8_t* data, size_t size) {
  Script script;
  script.status = static_cast<std::int32_t>(LittleEndian(data, size, 0));
  script.type = LittleEndian(data, size, 4);
  if (size > 8) script.data.assign(data + 8, data + size);
  return script;
}

// The units of the data as written, when they are a string with its final zero
// unit and nothing that the reader's trimming may take: no leading space and no
// unpaired surrogate.
bool AsPlainString(const std::vector<std::uint8_t>& data, std::u16string& units) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  units.clear();
  for (size_t i = 0; i < data.size(); i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  if (units.back() != 0 || units[0] == u' ') return false;
  units.pop_back();
  std::string ignored;
  return EncodeStrictUtf8(units, ignored);
}

void CheckFuzzedRead(registry::Registry& reader, ScriptedRegistry& fake) {
  const ReadResult result = reader.ReadStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\X", "V");
  Require(fake.opens == 1 && fake.queries == 1 && fake.closes == 1,
          "not one open, one query and one close");
  if (fake.script.status != registry::kSuccess) {
    Require(result.kind == Kind::kFailed && result.status == fake.script.status,
            "a failed query did not give kFailed with its status");
    return;
  }
  Require(fake.capacity % 2 == 0 && fake.capacity <= 2 * registry::Registry::kBufferUnits,
          "the capacity offered is not whole units within the buffer");
  // Every unit of the buffer is a space exactly when each byte written is the
  // byte a space has at its place, and a last odd byte (low half) is 0x20.
  bool all_spaces = true;
  for (size_t i = 0; i < fake.written; ++i) {
    all_spaces = all_spaces && fake.script.data[i] == (i % 2 == 0 ? kSpace : 0);
  }
  if (all_spaces) {
    Require(result.kind == Kind::kFailed && result.status == registry::kInvalidData,
            "a buffer of spaces did not give kInvalidData");
    return;
  }
  Require(result.kind == Kind::kText, "a successful query with data gave no text");
  std::u16string units;
  Require(DecodeStrictUtf8(result.text, units), "text is not valid UTF-8");
  Require(units.size() < static_cast<size_t>(registry::Registry::kBufferUnits),
          "text longer than the buffer less its terminator");
  Require(result.text.empty() || result.text[0] != ' ', "text with a leading space");

  std::vector<std::uint8_t> shown(fake.script.data.begin(),
                                  fake.script.data.begin() + static_cast<std::ptrdiff_t>(fake.written));
  std::u16string plain;
  if (fake.written == fake.script.data.size() && AsPlainString(shown, plain)) {
    std::string expected;
    EncodeStrictUtf8(plain, expected);
    Require(result.text == expected, "a plain terminated string did not read back as itself");
  }
}

// A REG_SZ as Windows stores it; what a read of it gives is fixed.
void CheckPlainReadAfter(registry::Registry& reader, ScriptedRegistry& fake) {
  const std::u16string text = u"D:\\Games\\X\\";
  fake.script = Script{};
  fake.script.type = 1;
  for (char16_t u : text + u'\0') {
    fake.script.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    fake.script.data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  const ReadResult result = reader.ReadStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\X", "V");
  Require(result.kind == Kind::kText && result.text == "D:\\Games\\X\\",
          "a plain value read wrongly after the fuzzed read");
  Require(fake.opens == fake.closes, "a key was left open");
}

}  // namespace
}  // namespace veltrask::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace veltrask::fuzz;
  ScriptedRegistry fake;
  fake.script = ScriptFrom(data, size);
  veltrask::registry::Registry reader(fake);
  CheckFuzzedRead(reader, fake);
  CheckPlainReadAfter(reader, fake);
  Require(reader.MalformedPaths().empty(), "a well-formed path was kept as malformed");
  return 0;
}
