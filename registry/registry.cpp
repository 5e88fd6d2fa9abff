/*
 * Turns a textual key path and a value name into UTF-8 text through the RegistryAccess given at
 * construction. A read splits the path into a root key and subkey, opens the key, queries into a
 * space-filled buffer, closes the key, then trims and converts. The members carry state from step
 * to step, so the split must come before the open.
 */
#include "registry/registry.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/text.h"

namespace veltrask::registry {
namespace {

constexpr char16_t kSpace = u' ';

struct Hive {
  const char* name;
  RootKey key;
};

// Names are matched exactly, letter case included; a name not listed here gives root key 0, which
// ends the read before any registry call.
constexpr std::array<Hive, 7> kHives = {{
    {"HKEY_CLASSES_ROOT", kClassesRoot},
    {"HKEY_CURRENT_USER", kCurrentUser},
    {"HKEY_LOCAL_MACHINE", kLocalMachine},
    {"HKEY_USERS", kUsers},
    {"HKEY_PERFORMANCE_DATA", kPerformanceData},
    {"HKEY_CURRENT_CONFIG", kCurrentConfig},
    {"HKEY_DYN_DATA", kDynData},
}};

ReadResult Failed(long status) {
  ReadResult r;
  r.kind = ReadResult::Kind::kFailed;
  r.status = status;
  return r;
}

}  // namespace

Registry::Registry(RegistryAccess& access) : access_(access) {}

RootKey Registry::HiveHandleFor(const std::string& hiveName) {
  for (const Hive& hive : kHives) {
    if (hiveName == hive.name) return hive.key;
  }
  return 0;
}

void Registry::SplitKeyPath(std::string& keyPath, RootKey& rootKey) {
  const size_t slash = keyPath.find('\\');
  // Counted from 1 so that 0 can mean "no backslash". For "HKEY_USERS\A" the backslash is at index
  // 10, so 11 is stored: the hive is the first 10 characters and the subkey starts at index 11.
  last_result_ = slash == std::string::npos ? 0 : static_cast<std::int32_t>(slash + 1);

  const bool malformed = keyPath.compare(0, 5, "HKEY_") != 0 || keyPath.size() < 5 ||
                         (!keyPath.empty() && keyPath.back() == '\\');
  if (malformed) {
    if (malformed_.size() < kMaxMalformedPaths) malformed_.push_back(keyPath);
    return;
  }
  if (last_result_ == 0) {
    rootKey = HiveHandleFor(keyPath);
    keyPath.clear();
  } else {
    const size_t backslash = static_cast<size_t>(last_result_);  // counted from 1
    rootKey = HiveHandleFor(keyPath.substr(0, backslash - 1));
    keyPath = keyPath.substr(backslash);
  }
}

ReadResult Registry::ReadStringValue(std::string keyPath, std::string valueName) {
  // A root key left over from an earlier read must not stand in for a path that
  // the split rejects.
  root_key_ = 0;
  SplitKeyPath(keyPath, root_key_);
  if (root_key_ == 0) return ReadResult{};

  const long opened = access_.OpenKey(root_key_, keyPath, &opened_key_);
  last_result_ = static_cast<std::int32_t>(opened);
  if (opened != kSuccess) return Failed(opened);

  // The query gets 255 UTF-16 spaces; whatever it does not overwrite stays a space
  // and is trimmed away below.
  value_buffer_.assign(kBufferUnits, kSpace);
  std::array<std::uint8_t, kBufferUnits * 2> bytes;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = static_cast<std::uint8_t>(kSpace & 0xFF);
    bytes[i + 1] = static_cast<std::uint8_t>(kSpace >> 8);
  }
  buffer_size_ = static_cast<std::int32_t>(bytes.size());
  std::uint32_t type = kRegSz;  // the type the query is preset to
  std::uint32_t size = static_cast<std::uint32_t>(buffer_size_);

  const long queried = access_.QueryValue(opened_key_, valueName, &type, bytes.data(), &size);
  last_result_ = static_cast<std::int32_t>(queried);
  // The key is open by now, so this early return has to close it; the status reported stays the
  // query's, not the close's.
  if (queried != kSuccess) {
    access_.CloseKey(opened_key_);
    return Failed(queried);
  }
  buffer_size_ = static_cast<std::int32_t>(size);
  // Converts all 255 units, not just the size reported, so the preset spaces behind the data reach
  // the trimming.
  for (size_t i = 0; i < value_buffer_.size(); ++i) {
    value_buffer_[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  last_result_ = static_cast<std::int32_t>(access_.CloseKey(opened_key_));

  const size_t first = value_buffer_.find_first_not_of(kSpace);
  // Must come before the cut: substr would throw at npos. A stored empty string still holds its
  // zero unit, so it passes and yields empty text.
  if (first == std::u16string::npos) return Failed(kInvalidData);  // nothing left to cut
  const size_t last = value_buffer_.find_last_not_of(kSpace);
  value_buffer_ = value_buffer_.substr(first, last - first + 1);
  // "AB" arrives as A, B, 0 and 252 spaces; trimming leaves three units and this drops the zero.
  value_buffer_.pop_back();

  ReadResult result;
  result.kind = ReadResult::Kind::kText;
  result.text = Utf16ToUtf8(value_buffer_);
  return result;
}

}  // namespace veltrask::registry
