// The registry of a Wine prefix, read from its files. Implements OpenKey,
// QueryValue and CloseKey of RegistryAccess; the key lookup follows the
// wineserver's (server/registry.c: key_lookup_name, open_key).
#include "registry/registry_wine.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "base/system_posix.h"
#include "base/text.h"
#include "registry/wine_registry_file.h"

namespace veltrask::registry {
namespace {

constexpr size_t kMachine = 0;
constexpr size_t kUser = 1;

constexpr long kInvalidHandle = 6;      // ERROR_INVALID_HANDLE
constexpr long kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
constexpr long kBadPathname = 161;      // ERROR_BAD_PATHNAME

// Links followed in one lookup before it gives up: Wine answers a link that
// leads back to itself with STATUS_INVALID_PARAMETER.
constexpr int kMaxLinks = 16;

constexpr const char* kFileNames[] = {kMachineRegistryFile, kUserRegistryFile};
// Where each hive sits below \Registry in Wine's object tree (folded), which is
// where link targets start. Wine's only user is S-1-5-21-0-0-0-1000.
constexpr const char* kHivePaths[] = {"machine", "user\\s-1-5-21-0-0-0-1000"};

constexpr std::string_view kWow6432Node = "wow6432node";  // folded

std::string FoldedName(std::u16string_view name) {
  return FoldCase(Utf16ToUtf8(std::u16string(name)));
}

// The first name of a path, and the path after it and the backslashes behind
// it (nullopt when nothing follows).
std::u16string_view FirstName(std::u16string_view path) {
  return path.substr(0, std::min(path.find(u'\\'), path.size()));
}
std::optional<std::u16string_view> AfterFirstName(std::u16string_view path) {
  size_t next = FirstName(path).size();
  while (next < path.size() && path[next] == u'\\') ++next;
  if (next >= path.size()) return std::nullopt;
  return path.substr(next);
}

// Parses the registry file at `path` as it is read (RegularFileBlocks, at
// most kRegistryFileBound bytes), so that memory holds what is kept of it and
// one block. Missing -> kNotFound; not allowed -> kAccessDenied; any other
// failure, a file that is not a regular file or is too large included ->
// kRegistryCorrupt (the registry cannot be read), as is a text that is not a
// registry file. On a failure *problem says why, with the path.
long ReadRegistryFile(const std::string& path, RegFile* file, ReadProblem* problem) {
  RegularFileBlocks blocks(path, kRegistryFileBound);
  const std::function<std::string_view()> next = [&] { return blocks.Next(); };
  std::optional<RegFile> parsed = ParseWineRegistry(next);
  const FileContents& read = blocks.status();
  if (!read.ok()) {
    *problem = read.Problem(path);
    if (read.failure == ReadFailure::kMissing) return kNotFound;
    if (read.failure == ReadFailure::kError && (read.error == EACCES || read.error == EPERM)) {
      return kAccessDenied;
    }
    return kRegistryCorrupt;
  }
  if (!parsed) {
    problem->why = ReadProblem::Why::kNotARegistryFile;
    problem->path = path;
    return kRegistryCorrupt;
  }
  *file = std::move(*parsed);
  return kSuccess;
}

// Windows' texts for the statuses this access returns, where no file's cause
// stands behind them.
std::string WindowsText(long status) {
  switch (status) {
    case kNotFound:
      return "The system cannot find the file specified.";
    case kAccessDenied:
      return "Access is denied.";
    case kInvalidHandle:
      return "The handle is invalid.";
    case kInvalidData:
      return "The data is invalid.";
    case kInvalidParameter:
      return "The parameter is incorrect.";
    case kBadPathname:
      return "The specified path is invalid.";
    case kMoreData:
      return "More data is available.";
    case kRegistryCorrupt:
      return "The configuration registry database is corrupt.";
    default:
      return "Error " + std::to_string(status) + ".";
  }
}

}  // namespace

// One hive as the wineserver holds it: a tree of keys with the flags its lookup
// uses.
struct WineRegistry::Hive {
  struct Node {
    int parent = -1;
    std::string name;                     // as the file first spelled it
    const RegKey* key = nullptr;          // nullptr: only implied by a key below it
    std::map<std::string, int> children;  // by folded name
    std::vector<int> listed;              // the children in the order of their folded names
    bool named_wow6432node = false;
    int wow6432node = -1;   // the child named Wow6432Node, unless this key is one
    bool wowshare = false;  // HKLM\Software\Classes\Wow6432Node in a 64-bit prefix
  };
  struct Found {
    long status;
    int node;
  };

  size_t which = kMachine;
  long status = kSuccess;
  ReadProblem problem;  // status is not kSuccess: why, with the file's path
  bool wow64 = false;  // a 64-bit prefix: the program, 32-bit, gets the 32-bit view
  RegFile file;
  std::vector<Node> nodes;  // nodes[0] is the hive's root

  // The node at `index`, which is not -1.
  Node& NodeAt(int index) { return nodes[static_cast<size_t>(index)]; }
  const Node& NodeAt(int index) const { return nodes[static_cast<size_t>(index)]; }

  int Ensure(const std::string& path) {
    int at = 0;
    for (size_t start = 0; start < path.size();) {
      size_t stop = path.find('\\', start);
      if (stop == std::string::npos) stop = path.size();
      std::string spelled = path.substr(start, stop - start);
      std::string folded = FoldCase(spelled);
      start = stop + 1;
      const auto found = NodeAt(at).children.find(folded);
      if (found != NodeAt(at).children.end()) {
        at = found->second;
        continue;
      }
      const int child = static_cast<int>(nodes.size());
      Node node;
      node.parent = at;
      node.name = std::move(spelled);
      node.named_wow6432node = folded == kWow6432Node;
      nodes.push_back(std::move(node));
      NodeAt(at).children.emplace(std::move(folded), child);
      if (NodeAt(child).named_wow6432node && !NodeAt(at).named_wow6432node) {
        NodeAt(at).wow6432node = child;
      }
      at = child;
    }
    return at;
  }

  void Build() {
    nodes.assign(1, Node{});
    for (const RegKey& key : file.keys) NodeAt(Ensure(key.path)).key = &key;
    // The wineserver makes this key at start-up in a 64-bit prefix and marks it
    // shared: names missing from it are looked up in its parent.
    if (which == kMachine && wow64) NodeAt(Ensure("Software\\Classes\\Wow6432Node")).wowshare = true;
    for (Node& node : nodes) {
      node.listed.reserve(node.children.size());
      for (const auto& child : node.children) node.listed.push_back(child.second);
    }
  }

  int Child(int node, std::u16string_view name) const {
    const auto found = NodeAt(node).children.find(FoldedName(name));
    return found == NodeAt(node).children.end() ? -1 : found->second;
  }

  const RegValue* Value(int node, const std::string& name) const {
    if (NodeAt(node).key == nullptr) return nullptr;
    const std::string folded = FoldCase(name);
    for (const RegValue& value : NodeAt(node).key->values) {
      if (FoldCase(value.name) == folded) return &value;
    }
    return nullptr;
  }

  // Walks `rest` (nullopt: nothing left) down from `node`, following links; in
  // the 32-bit view (`view32`) a key with a Wow6432Node child stands for that
  // child when more names follow. The final step into Wow6432Node is OpenKey's.
  Found Walk(int node, std::optional<std::u16string_view> rest, bool view32, int& links) const {
    if (rest && rest->empty()) rest.reset();
    for (;;) {
      if (NodeAt(node).key != nullptr && NodeAt(node).key->link) {
        if (++links > kMaxLinks) return {kInvalidParameter, 0};
        const Found target = FollowLink(*NodeAt(node).key, links);
        if (target.status != kSuccess) return target;
        node = target.node;
        // A link to the shared key, opened as such, opens its parent.
        if (!rest && view32 && NodeAt(node).wowshare) node = NodeAt(node).parent;
        continue;
      }
      if (!rest) return {kSuccess, node};
      const std::u16string_view name = FirstName(*rest);
      if (name.size() > kMaxKeyNameUnits) return {kInvalidParameter, 0};
      int child = Child(node, name);
      if (child < 0 && view32 && NodeAt(node).wowshare) child = Child(NodeAt(node).parent, name);
      if (child < 0) return {kNotFound, 0};
      rest = AfterFirstName(*rest);
      if (rest && view32 && NodeAt(child).wow6432node >= 0 &&
          FoldedName(FirstName(*rest)) != kWow6432Node) {
        child = NodeAt(child).wow6432node;
      }
      node = child;
    }
  }

  // The key a link names. Its SymbolicLinkValue holds an object path such as
  // "\Registry\Machine\Software\X", looked up without any view and without
  // regard to case; a target outside this hive is not in this file.
  Found FollowLink(const RegKey& link, int& links) const {
    const RegValue* value = nullptr;
    for (const RegValue& v : link.values) {
      if (FoldCase(v.name) == "symboliclinkvalue") value = &v;
    }
    if (value == nullptr || value->data.size() < 2) return {kNotFound, 0};
    std::u16string target;
    for (size_t i = 0; i + 1 < value->data.size(); i += 2) {
      target += static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
    }
    if (target[0] != u'\\') return {kNotFound, 0};
    std::optional<std::u16string_view> rest = std::u16string_view(target).substr(1);
    std::string expected = std::string("registry\\") + kHivePaths[which];
    for (size_t start = 0; start < expected.size();) {
      size_t stop = std::min(expected.find('\\', start), expected.size());
      if (!rest || FoldedName(FirstName(*rest)) != expected.substr(start, stop - start)) {
        return {kNotFound, 0};
      }
      rest = AfterFirstName(*rest);
      start = stop + 1;
    }
    return Walk(0, rest, false, links);
  }
};

WineRegistry::WineRegistry(std::string prefix) : prefix_(std::move(prefix)) {}

WineRegistry::~WineRegistry() = default;

const WineRegistry::Hive* WineRegistry::LoadHive(size_t which, long* status) {
  if (!hives_[which]) {
    auto hive = std::make_unique<Hive>();
    hive->which = which;
    const std::string path = prefix_ + "/" + kFileNames[which];
    hive->status = ReadRegistryFile(path, &hive->file, &hive->problem);
    if (hive->status == kSuccess) {
      hive->wow64 = hive->file.win64;
      hive->Build();
    }
    hives_[which] = std::move(hive);
  }
  *status = hives_[which]->status;
  return *status == kSuccess ? hives_[which].get() : nullptr;
}

long WineRegistry::OpenKey(RootKey root, const std::string& subkey, KeyHandle* key) {
  if (root != kLocalMachine && root != kCurrentUser) return kNotFound;
  long status = kSuccess;
  const size_t which = root == kLocalMachine ? kMachine : kUser;
  const Hive* hive = LoadHive(which, &status);
  failed_hive_ = hive == nullptr ? hives_[which].get() : nullptr;
  if (hive == nullptr) return status;

  const std::u16string path = Utf8ToUtf16(subkey.substr(0, subkey.find('\0')));
  if (!path.empty() && path[0] == u'\\') return kBadPathname;
  int links = 0;
  const bool view32 = hive->wow64 && !native_view_;
  const Hive::Found found = hive->Walk(0, std::u16string_view(path), view32, links);
  if (found.status != kSuccess) return found.status;
  int node = found.node;
  if (view32) {  // the key opened is its Wow6432Node child, if it has one
    const int wow = hive->NodeAt(node).wow6432node;
    if (wow >= 0 && !hive->NodeAt(wow).wowshare) node = wow;
  }

  auto slot = std::find_if(opened_.begin(), opened_.end(),
                           [](const OpenedKey& k) { return k.hive == nullptr; });
  if (slot == opened_.end()) slot = opened_.insert(opened_.end(), OpenedKey{});
  *slot = OpenedKey{hive, node};
  *key = static_cast<KeyHandle>(slot - opened_.begin()) + 1;
  return kSuccess;
}

long WineRegistry::QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* size) {
  if (key == 0 || key > opened_.size() || opened_[key - 1].hive == nullptr) return kInvalidHandle;
  const OpenedKey& opened = opened_[key - 1];
  const RegValue* value = opened.hive->Value(opened.node, name.substr(0, name.find('\0')));
  if (value == nullptr) return kNotFound;
  const size_t n = value->data.size();
  if (n > *size) return kMoreData;
  if (n > 0) std::memcpy(data, value->data.data(), n);
  // Windows (and Wine's RegQueryValueExW after it) writes a zero unit behind a
  // string whose data do not end in one, when the buffer has room; the size
  // reported stays that of the data.
  const bool is_string =
      value->type == kRegSz || value->type == kRegExpandSz || value->type == kRegMultiSz;
  if (is_string && n >= 2 && n + 2 <= *size && (data[n - 2] | data[n - 1]) != 0) {
    data[n] = 0;
    data[n + 1] = 0;
  }
  *type = value->type;
  *size = static_cast<std::uint32_t>(n);
  return kSuccess;
}

std::string WineRegistry::StatusText(long status) { return WindowsText(status); }

std::optional<ReadProblem> WineRegistry::FileProblem(long status) {
  if (failed_hive_ != nullptr && failed_hive_->status == status) return failed_hive_->problem;
  return std::nullopt;
}

long WineRegistry::CloseKey(KeyHandle key) {
  if (key == 0 || key > opened_.size() || opened_[key - 1].hive == nullptr) return kInvalidHandle;
  opened_[key - 1] = OpenedKey{};
  return kSuccess;
}

long WineRegistry::EnumSubkey(KeyHandle key, std::uint32_t index, std::string* name) {
  if (key == 0 || key > opened_.size() || opened_[key - 1].hive == nullptr) return kInvalidHandle;
  const OpenedKey& opened = opened_[key - 1];
  const std::vector<int>& listed = opened.hive->NodeAt(opened.node).listed;
  if (index >= listed.size()) return kNoMoreItems;
  *name = opened.hive->NodeAt(listed[index]).name;
  return kSuccess;
}

bool WineRegistry::Is64BitPrefix() {
  long status = kSuccess;
  const Hive* hive = LoadHive(kMachine, &status);
  return hive != nullptr && hive->wow64;
}

}  // namespace veltrask::registry
