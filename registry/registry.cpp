#include "registry/registry.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/text.h"

namespace veltrask::registry {
namespace {

constexpr std::uint32_t kRegSz = 1;  // REG_SZ: the type the query is preset to
constexpr char16_t kSpace = u' ';

struct Hive {
  const char* name;
  RootKey key;
};

constexpr std::array<Hive, 7> kHives = {{
    {"HKEY_CLASSES_ROOT", 0x80000000},
    {"HKEY_CURRENT_USER", 0x80000001},
    {"HKEY_LOCAL_MACHINE", 0x80000002},
    {"HKEY_USERS", 0x80000003},
    {"HKEY_PERFORMANCE_DATA", 0x80000004},
    {"HKEY_CURRENT_CONFIG", 0x80000005},
    {"HKEY_DYN_DATA", 0x80000006},
}};

ReadResult Failed(long status) {
  ReadResult r;
  r.kind = ReadResult::Kind::kFailed;
  r.status = status;
  return r;
}

}  // namespace

Registry::Registry(RegistryAccess& access, ShowMessage show_message)
    : access_(access), show_message_(std::move(show_message)) {}

RootKey Registry::HiveHandleFor(const std::string& hiveName) {
  for (const Hive& hive : kHives) {
    if (hiveName == hive.name) return hive.key;
  }
  return 0;
}

void Registry::SplitKeyPath(std::string& keyPath, RootKey& rootKey) {
  const size_t slash = keyPath.find('\\');
  lastResult_ = slash == std::string::npos ? 0 : static_cast<std::int32_t>(slash + 1);

  const bool malformed = keyPath.compare(0, 5, "HKEY_") != 0 || keyPath.size() < 5 ||
                         (!keyPath.empty() && keyPath.back() == '\\');
  if (malformed) {
    if (show_message_) show_message_("Incorrect Format:\n\n" + keyPath);
    return;
  }
  if (lastResult_ == 0) {
    rootKey = HiveHandleFor(keyPath);
    keyPath.clear();
  } else {
    rootKey = HiveHandleFor(keyPath.substr(0, lastResult_ - 1));
    keyPath = keyPath.substr(lastResult_);
  }
}

ReadResult Registry::ReadStringValue(std::string keyPath, std::string valueName) {
  // A root key left over from an earlier read must not stand in for a path that
  // the split rejects.
  rootKey_ = 0;
  SplitKeyPath(keyPath, rootKey_);
  if (rootKey_ == 0) return ReadResult{};

  const long opened = access_.OpenKey(rootKey_, keyPath, &openedKey_);
  lastResult_ = static_cast<std::int32_t>(opened);
  if (opened != kSuccess) return Failed(opened);

  // The query gets 255 UTF-16 spaces; whatever it does not overwrite stays a space
  // and is trimmed away below.
  valueBuffer_.assign(kBufferUnits, kSpace);
  std::array<std::uint8_t, kBufferUnits * 2> bytes;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = static_cast<std::uint8_t>(kSpace & 0xFF);
    bytes[i + 1] = static_cast<std::uint8_t>(kSpace >> 8);
  }
  bufferSize_ = static_cast<std::int32_t>(bytes.size());
  std::uint32_t type = kRegSz;
  std::uint32_t size = static_cast<std::uint32_t>(bufferSize_);

  const long queried = access_.QueryValue(openedKey_, valueName, &type, bytes.data(), &size);
  lastResult_ = static_cast<std::int32_t>(queried);
  if (queried != kSuccess) {
    access_.CloseKey(openedKey_);
    return Failed(queried);
  }
  bufferSize_ = static_cast<std::int32_t>(size);
  for (size_t i = 0; i < valueBuffer_.size(); ++i) {
    valueBuffer_[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  lastResult_ = access_.CloseKey(openedKey_);

  const size_t first = valueBuffer_.find_first_not_of(kSpace);
  if (first == std::u16string::npos) return Failed(kInvalidData);  // nothing left to cut
  const size_t last = valueBuffer_.find_last_not_of(kSpace);
  valueBuffer_ = valueBuffer_.substr(first, last - first + 1);
  valueBuffer_.pop_back();

  ReadResult result;
  result.kind = ReadResult::Kind::kText;
  result.text = Utf16ToUtf8(valueBuffer_);
  return result;
}

}  // namespace veltrask::registry
