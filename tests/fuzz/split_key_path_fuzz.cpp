// Fuzzes the reader's handling of key paths: Registry::SplitKeyPath, and
// ReadStringValue over a FakeRegistry that records every call.
//
// Input: the key path, any bytes. Checked for each:
// - SplitKeyPath keeps its contract: a malformed path (one that does not begin
//   with "HKEY_" or that ends with a backslash) is reported once, with the
//   path (its box says "Incorrect Format:"), and changes neither argument; a well-formed one gives the root key
//   of the hive before the first backslash (0 for an unknown hive) and the rest
//   of the path after it.
// - ReadStringValue on a malformed path or an unknown hive makes no registry
//   call; otherwise it opens exactly that root and subkey, and a key it opened
//   is queried and closed once, with the handle it got. A failed open is
//   answered with its status and nothing to close.
// - One Registry object reads on: a good read before and after the fuzzed one
//   gives its value, whatever the fuzzed path left behind.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_registry.h"

namespace veltrask::fuzz {
namespace {

using registry::ReadResult;
using registry::RootKey;
using Kind = ReadResult::Kind;
using veltrask::testing::FakeRegistry;

constexpr RootKey kUnset = 0xDEADBEEF;
constexpr RootKey kHklm = registry::kLocalMachine;
constexpr RootKey kHkcu = registry::kCurrentUser;
const std::string kGame = veltrask::testing::kGameSubkey;
const std::string kGamePath = veltrask::game::kGameKeyPath;
const std::string kInstallDir = "C:\\Games\\Most Wanted\\";

// The predefined keys by name: the oracle keeps its own table on purpose.
RootKey RootOf(const std::string& hive) {
  static const std::array<std::pair<const char*, RootKey>, 7> kRoots = {{
      {"HKEY_CLASSES_ROOT", registry::kClassesRoot},
      {"HKEY_CURRENT_USER", registry::kCurrentUser},
      {"HKEY_LOCAL_MACHINE", registry::kLocalMachine},
      {"HKEY_USERS", registry::kUsers},
      {"HKEY_PERFORMANCE_DATA", registry::kPerformanceData},
      {"HKEY_CURRENT_CONFIG", registry::kCurrentConfig},
      {"HKEY_DYN_DATA", registry::kDynData},
  }};
  for (const auto& [name, root] : kRoots) {
    if (hive == name) return root;
  }
  return 0;
}

struct Split {
  bool well_formed;
  RootKey root;
  std::string subkey;
};

Split Expected(const std::string& path) {
  const bool well_formed = path.compare(0, 5, "HKEY_") == 0 && path.back() != '\\';
  if (!well_formed) return {false, 0, ""};
  const size_t slash = path.find('\\');
  if (slash == std::string::npos) return {true, RootOf(path), ""};
  return {true, RootOf(path.substr(0, slash)), path.substr(slash + 1)};
}

// The keys the fake holds: the game's (with its value), a key without it, and
// the root of HKEY_CURRENT_USER.
void Fill(FakeRegistry& fake) {
  fake.Set(kHklm, kGame, "Install Dir", FakeRegistry::String(kInstallDir));
  fake.AddKey(kHklm, "SOFTWARE");
  fake.AddKey(kHkcu, "");
}

bool HasInstallDir(RootKey root, const std::string& subkey) {
  return root == kHklm && subkey == kGame;
}
bool KeyExists(RootKey root, const std::string& subkey) {
  return HasInstallDir(root, subkey) || (root == kHklm && subkey == "SOFTWARE") ||
         (root == kHkcu && subkey.empty());
}

void CheckSplit(const std::string& path) {
  FakeRegistry fake;
  registry::Registry reader(fake);
  std::string key_path = path;
  RootKey root = kUnset;
  reader.SplitKeyPath(key_path, root);
  const std::vector<std::string>& messages = reader.MalformedPaths();

  const Split expected = Expected(path);
  Require(fake.calls.empty(), "SplitKeyPath called the registry");
  if (!expected.well_formed) {
    Require(messages == std::vector<std::string>{path},
            "a malformed path was not reported with its path");
    Require(key_path == path && root == kUnset, "a malformed path changed the arguments");
    return;
  }
  Require(messages.empty(), "a well-formed path was reported as malformed");
  Require(root == expected.root, "wrong root key");
  Require(key_path == expected.subkey, "wrong subkey");
}

void CheckGoodRead(registry::Registry& reader, FakeRegistry& fake) {
  fake.calls.clear();
  const ReadResult result = reader.ReadStringValue(kGamePath, "Install Dir");
  Require(result.kind == Kind::kText && result.text == kInstallDir,
          "a good read failed after the fuzzed path");
  Require(fake.open_count == 0, "the good read left a key open");
}

void CheckRead(const std::string& path, long open_status) {
  FakeRegistry fake;
  Fill(fake);
  registry::Registry reader(fake);
  CheckGoodRead(reader, fake);

  fake.calls.clear();
  fake.open_status = open_status;
  const ReadResult result = reader.ReadStringValue(path, "Install Dir");
  const Split expected = Expected(path);
  Require(fake.open_count == 0, "a key was left open");
  Require(reader.MalformedPaths().size() == (expected.well_formed ? 0u : 1u),
          "a message for a well-formed path, or none for a malformed one");
  if (!expected.well_formed || expected.root == 0) {
    Require(result.kind == Kind::kNoValue, "no hive, yet a result other than kNoValue");
    Require(fake.calls.empty(), "a malformed path or unknown hive made a registry call");
  } else {
    Require(!fake.calls.empty() &&
                fake.calls[0] == "open " + std::to_string(expected.root) + " " + expected.subkey,
            "the open was not the path's root and subkey");
    if (open_status != registry::kSuccess || !KeyExists(expected.root, expected.subkey)) {
      const long status = open_status != registry::kSuccess ? open_status : registry::kNotFound;
      Require(result.kind == Kind::kFailed && result.status == status,
              "a failed open did not give its status");
      Require(fake.calls.size() == 1, "calls after a failed open");
    } else {
      // FakeRegistry numbers handles from 1 in the order it opens keys; the
      // good read had the first.
      Require(fake.calls == std::vector<std::string>{fake.calls[0], "query 2 Install Dir",
                                                     "close 2"},
              "an opened key was not queried and closed once");
      if (HasInstallDir(expected.root, expected.subkey)) {
        Require(result.kind == Kind::kText && result.text == kInstallDir, "wrong text");
      } else {
        Require(result.kind == Kind::kFailed && result.status == registry::kNotFound,
                "a missing value did not give kNotFound");
      }
    }
  }
  fake.open_status = registry::kSuccess;
  CheckGoodRead(reader, fake);
}

}  // namespace
}  // namespace veltrask::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  veltrask::fuzz::CheckSplit(path);
  veltrask::fuzz::CheckRead(path, veltrask::registry::kSuccess);
  veltrask::fuzz::CheckRead(path, veltrask::registry::kAccessDenied);
  return 0;
}
