// An in-memory registry that records every call, for tests of the reader and of
// the apply command.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "registry/registry.h"
#include "game/game.h"

namespace veltrask::testing {

// The game's key below its hive, as game::kGameKeyPath names it.
inline const std::string kGameSubkey =
    std::string(game::kGameKeyPath).substr(std::string(game::kGameKeyPath).find('\\') + 1);

class FakeRegistry : public registry::RegistryAccess {
 public:
  struct Value {
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  };

  // REG_SZ data as the system stores them: UTF-16LE with a terminator.
  static Value String(const std::string& utf8, bool terminated = true) {
    std::u16string units = Utf8ToUtf16(utf8);
    if (terminated) units.push_back(0);
    return Bytes(registry::kRegSz, units);
  }
  static Value Bytes(std::uint32_t type, const std::u16string& units) {
    Value v{type, {}};
    for (char16_t u : units) {
      v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
      v.data.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return v;
  }

  void Set(registry::RootKey root, const std::string& subkey, const std::string& name, Value v) {
    keys_[{root, subkey}][name] = std::move(v);
  }
  void AddKey(registry::RootKey root, const std::string& subkey) { keys_[{root, subkey}]; }

  long OpenKey(registry::RootKey root, const std::string& subkey,
               registry::KeyHandle* key) override {
    calls.push_back("open " + std::to_string(root) + " " + subkey);
    if (open_status != registry::kSuccess) return open_status;
    auto it = keys_.find({root, subkey});
    if (it == keys_.end()) return registry::kNotFound;
    open_.push_back(&it->second);
    *key = open_.size();  // handles start at 1
    ++open_count;
    return registry::kSuccess;
  }

  long QueryValue(registry::KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* size) override {
    calls.push_back("query " + std::to_string(key) + " " + name);
    if (key == 0 || key > open_.size() || open_[key - 1] == nullptr) return 6;
    const auto& values = *open_[key - 1];
    auto it = values.find(name);
    if (it == values.end()) return registry::kNotFound;
    if (it->second.data.size() > *size) return registry::kMoreData;
    if (!it->second.data.empty()) {
      std::memcpy(data, it->second.data.data(), it->second.data.size());
    }
    *size = static_cast<std::uint32_t>(it->second.data.size());
    *type = it->second.type;
    return registry::kSuccess;
  }

  long CloseKey(registry::KeyHandle key) override {
    calls.push_back("close " + std::to_string(key));
    if (key == 0 || key > open_.size() || open_[key - 1] == nullptr) return 6;
    open_[key - 1] = nullptr;
    --open_count;
    return registry::kSuccess;
  }
  // Not the system's text: one that shows where it went.
  std::string StatusText(long status) override {
    return "the registry's text for " + std::to_string(status);
  }

  std::vector<std::string> calls;
  int open_count = 0;  // keys opened and not yet closed
  long open_status = registry::kSuccess;  // a status other than success fails every open

 private:
  std::map<std::pair<registry::RootKey, std::string>, std::map<std::string, Value>> keys_;
  std::vector<const std::map<std::string, Value>*> open_;
};

}  // namespace veltrask::testing
