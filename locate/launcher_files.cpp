#include "locate/launcher_files.h"

#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <utility>

#include "base/text.h"
#include "game/game.h"

namespace veltrask::locate {
namespace {

// The keys that lead to a value a launcher's file gives are short; a value
// under longer ones is passed over.
constexpr size_t kMaxKeyPath = 1024;

bool EqualsAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
           return lower(x) == lower(y);
         });
}

// --- YAML ---------------------------------------------------------------------

// A read-only stream over bytes that stay where they are (yaml-cpp reads a
// std::istream, and a copy of the file is not needed for it), handed out no
// further than kYamlReadAhead past the place yaml-cpp's events have reached
// (YamlScalars says why). A read past that ends the text for yaml-cpp, and
// the buffer is then refused().
class PacedBuffer : public std::streambuf {
 public:
  explicit PacedBuffer(std::string_view bytes)
      : begin_(const_cast<char*>(bytes.data())), size_(bytes.size()) {
    setg(begin_, begin_, begin_);
  }

  // yaml-cpp has handed over what lies before `place` (a Mark's pos).
  void Reached(std::size_t place) { reached_ = std::max(reached_, place); }
  bool refused() const { return refused_; }

 protected:
  int_type underflow() override {
    const std::size_t at = static_cast<std::size_t>(gptr() - begin_);
    if (at >= size_) return traits_type::eof();
    const std::size_t limit = reached_ + kYamlReadAhead;
    if (at >= limit) {
      refused_ = true;
      return traits_type::eof();
    }
    setg(begin_, begin_ + at, begin_ + std::min(size_, limit));
    return traits_type::to_int_type(*gptr());
  }

 private:
  char* begin_;
  std::size_t size_;
  std::size_t reached_ = 0;
  bool refused_ = false;
};

// Follows yaml-cpp's events with a stack of the open collections, and hands
// over the scalars whose keys are wanted. Each event's place paces `buffer`.
class YamlCollector : public YAML::EventHandler {
 public:
  YamlCollector(const YamlKeysWanted& wanted, const YamlScalarFound& each, size_t text_size,
                PacedBuffer& buffer)
      : wanted_(wanted), each_(each), kept_bound_(2 * text_size + 4096), buffer_(buffer) {}

  void OnDocumentStart(const YAML::Mark& mark) override { At(mark); }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t) override {
    At(mark);
    Node(std::nullopt);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    At(mark);
    const auto it = anchored_.find(anchor);
    if (it == anchored_.end()) return Node(std::nullopt);  // a collection, or nothing
    Node(it->second);
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                const std::string& value) override {
    At(mark);
    if (anchor != YAML::NullAnchor) anchored_[anchor] = value;
    Node(value);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    At(mark);
    Open(Frame::kSequence);
  }
  void OnSequenceEnd() override { Close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    At(mark);
    Open(Frame::kMap);
  }
  void OnMapEnd() override { Close(); }

  bool refused() const { return too_deep_ || too_much_; }

 private:
  struct Frame {
    enum Kind { kMap, kSequence, kIgnored } kind;
    bool at_key = true;              // kMap: the next node is a key
    std::optional<std::string> key;  // kMap, after a key: the key when it is a scalar
  };

  // Whether every open collection is a mapping under a scalar key, so that
  // the keys lead to the place from the top.
  bool Reachable() const {
    for (size_t i = 0; i < stack_.size(); ++i) {
      if (stack_[i].kind != Frame::kMap) return false;
      if (i + 1 < stack_.size() && !stack_[i].key) return false;
    }
    return true;
  }

  // Whether the keys to the current place are short enough to be any
  // launcher's (their copy per scalar then costs little).
  bool KeysFit() const {
    size_t length = 0;
    for (const Frame& frame : stack_) length += frame.key ? frame.key->size() : 0;
    return length <= kMaxKeyPath;
  }

  void At(const YAML::Mark& mark) {
    if (mark.pos > 0) buffer_.Reached(static_cast<std::size_t>(mark.pos));
  }

  // A scalar, a null or an alias at the current place.
  void Node(const std::optional<std::string>& value) {
    if (stack_.empty()) return;  // a document that is one scalar
    Frame& top = stack_.back();
    if (top.kind != Frame::kMap) return;
    if (top.at_key) {
      top.key = value;
      top.at_key = false;
      return;
    }
    if (value && top.key && Reachable() && KeysFit()) {
      keys_.clear();
      for (const Frame& frame : stack_) keys_.push_back(*frame.key);
      if (wanted_(keys_)) {
        // Aliases copy what they name: the copies handed over are bounded by
        // the text's size, so that a file of aliases cannot swell the run.
        kept_ += value->size();
        if (kept_ > kept_bound_) too_much_ = true;
        if (!too_much_) each_(keys_, *value);
      }
    }
    top.at_key = true;
  }

  void Open(Frame::Kind kind) {
    if (stack_.size() >= static_cast<size_t>(kMaxFileDepth)) too_deep_ = true;
    // A collection as a mapping's key: nothing inside it is reachable.
    const bool as_key = !stack_.empty() && stack_.back().kind == Frame::kMap &&
                        stack_.back().at_key;
    stack_.push_back({as_key ? Frame::kIgnored : kind, true, std::nullopt});
  }

  void Close() {
    if (stack_.empty()) return;
    const bool was_key = stack_.back().kind == Frame::kIgnored;
    stack_.pop_back();
    if (stack_.empty() || stack_.back().kind != Frame::kMap) return;
    Frame& parent = stack_.back();
    if (was_key) {
      parent.key.reset();  // a key that is no scalar leads nowhere
      parent.at_key = false;
    } else {
      parent.at_key = true;
    }
  }

  const YamlKeysWanted& wanted_;
  const YamlScalarFound& each_;
  const size_t kept_bound_;
  PacedBuffer& buffer_;
  size_t kept_ = 0;
  bool too_much_ = false;
  std::vector<Frame> stack_;
  std::vector<std::string> keys_;
  std::map<YAML::anchor_t, std::string> anchored_;
  bool too_deep_ = false;
};

}  // namespace

bool YamlScalars(std::string_view text, const YamlKeysWanted& wanted, const YamlScalarFound& each) {
  // yaml-cpp reads a text that begins with a UTF-16 or UTF-32 byte-order
  // mark, or with a zero byte, as UTF-16 or UTF-32, and counts its places in
  // UTF-8: they would not pace the text's bytes.
  const std::string_view head = text.substr(0, 4);
  if (head.find('\0') != std::string_view::npos || head.rfind("\xFE\xFF", 0) == 0 ||
      head.rfind("\xFF\xFE", 0) == 0) {
    return false;
  }
  PacedBuffer buffer(text);
  std::istream in(&buffer);
  YamlCollector collector(wanted, each, text.size(), buffer);
  try {
    YAML::Parser parser(in);
    parser.HandleNextDocument(collector);
  } catch (const YAML::Exception&) {
    return false;
  }
  return !collector.refused() && !buffer.refused();
}

std::optional<std::string> FindYamlScalar(std::string_view text, std::string_view parent,
                                          std::string_view key) {
  const auto wanted = [&](const std::vector<std::string>& keys) {
    if (parent.empty()) return keys.size() == 1 && keys[0] == key;
    return keys.size() == 2 && keys[0] == parent && keys[1] == key;
  };
  std::optional<std::string> last;
  if (!YamlScalars(text, wanted, [&](const std::vector<std::string>&, const std::string& value) {
        last = value;
      })) {
    return std::nullopt;
  }
  return last;
}

// --- JSON ---------------------------------------------------------------------

namespace {

using Json = nlohmann::json;

// The SAX events nlohmann/json's parser calls, with a depth bound. Each
// handler below keeps what it needs.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  bool null() { return Value(nullptr); }
  bool boolean(bool) { return Value(nullptr); }
  bool number_integer(Json::number_integer_t) { return Value(nullptr); }
  bool number_unsigned(Json::number_unsigned_t) { return Value(nullptr); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Value(nullptr); }
  bool string(Json::string_t& value) { return Value(&value); }
  bool binary(Json::binary_t&) { return Value(nullptr); }
  bool key(Json::string_t& name) {
    keys_.back() = std::move(name);
    return true;
  }
  bool start_object(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(true); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 protected:
  // A value that is not a collection; `text` for a string, else nullptr.
  virtual void OnValue(Json::string_t* text) = 0;
  virtual void OnOpen(bool) {}
  virtual void OnClose() {}

  // The open collections, innermost last: whether each is an array, and for
  // an object the key of its current member.
  std::vector<bool> arrays_;
  std::vector<std::string> keys_;

 private:
  bool Value(Json::string_t* text) {
    OnValue(text);
    return true;
  }
  bool Open(bool array) {
    if (arrays_.size() >= static_cast<size_t>(kMaxFileDepth)) return false;
    OnOpen(array);
    arrays_.push_back(array);
    keys_.emplace_back();
    return true;
  }
  bool Close() {
    arrays_.pop_back();
    keys_.pop_back();
    OnClose();
    return true;
  }
};

template <typename Handler>
bool ParseJson(std::string_view text, Handler& handler) {
  return Json::sax_parse(text.data(), text.data() + text.size(), &handler);
}

class WinePrefixes : public JsonEvents {
 public:
  std::vector<std::string> found;

 private:
  void OnValue(Json::string_t* text) override {
    if (text != nullptr && !arrays_.empty() && !arrays_.back() && keys_.back() == "winePrefix") {
      found.push_back(std::move(*text));
    }
  }
};

// Hands each record to `each` as its object closes; with no `each`, only
// follows the text (to know whether it is well-formed).
class ArrayRecords : public JsonEvents {
 public:
  ArrayRecords(const JsonKeysWanted& wanted, const JsonRecordFound* each)
      : wanted_(wanted), each_(each) {}

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void OnOpen(bool array) override {
    if (record_ == kNone && !array && !arrays_.empty() && arrays_.back()) {
      record_ = arrays_.size();
      record_values_.clear();
    }
  }
  void OnClose() override {
    if (record_ != kNone && arrays_.size() == record_) {
      record_ = kNone;
      if (each_ != nullptr) (*each_)(record_values_);
    }
  }
  void OnValue(Json::string_t* text) override {
    if (text == nullptr || record_ == kNone || each_ == nullptr) return;
    std::string path;
    for (size_t i = record_; i < arrays_.size(); ++i) {
      if (arrays_[i]) return;  // inside an array of the record
      if (!path.empty()) path += '/';
      if (path.size() + keys_[i].size() > kMaxKeyPath) return;
      path += keys_[i];
    }
    if (wanted_(path)) record_values_[path] = std::move(*text);
  }

  const JsonKeysWanted& wanted_;
  const JsonRecordFound* each_;
  size_t record_ = kNone;  // the depth of the open record's object
  JsonRecord record_values_;
};

}  // namespace

std::optional<std::vector<std::string>> JsonWinePrefixes(std::string_view text) {
  WinePrefixes handler;
  if (!ParseJson(text, handler)) return std::nullopt;
  return std::move(handler.found);
}

bool JsonArrayRecords(std::string_view text, const JsonKeysWanted& wanted,
                      const JsonRecordFound& each) {
  ArrayRecords check(wanted, nullptr);
  if (!ParseJson(text, check)) return false;
  ArrayRecords records(wanted, &each);
  ParseJson(text, records);
  return true;
}

// --- VDF (Valve's KeyValues text): the library folders ------------------------

namespace {

// Each string value of a text KeyValues file to `each` with its key and its
// depth (1 directly inside the top block); false when the file is malformed
// (VdfPaths says how) or nested deeper than kMaxFileDepth.
using VdfValueFound = std::function<void(int depth, const std::string& key, std::string value)>;
bool WalkVdf(std::string_view text, const VdfValueFound& each) {
  text = WithoutByteOrderMark(text);
  int depth = 0;
  std::optional<std::string> key;  // a key read, its value not yet
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '{') {
      if (!key || depth >= kMaxFileDepth) return false;
      key.reset();
      ++depth;
      ++i;
    } else if (c == '}') {
      if (key || --depth < 0) return false;
      ++i;
    } else {
      std::string token;
      if (c == '"') {
        for (++i;; ++i) {
          if (i >= text.size()) return false;
          if (text[i] == '"') break;
          if (text[i] == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            token += text[i];
          }
        }
        ++i;
      } else {
        while (i < text.size() && std::string_view(" \t\r\n{}\"").find(text[i]) ==
                                      std::string_view::npos) {
          token += text[i++];
        }
      }
      if (!key) {
        key = std::move(token);
      } else {
        each(depth, *key, std::move(token));
        key.reset();
      }
    }
  }
  return depth == 0 && !key;
}

}  // namespace

std::optional<std::vector<std::string>> VdfPaths(std::string_view text) {
  const auto is_number = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::string> paths;
  const bool read = WalkVdf(text, [&](int depth, const std::string& key, std::string value) {
    if (EqualsAsciiIgnoringCase(key, "path") || (depth == 1 && is_number(key))) {
      paths.push_back(std::move(value));
    }
  });
  if (!read) return std::nullopt;
  return paths;
}

std::optional<std::string> VdfAppName(std::string_view text) {
  std::optional<std::string> name;
  const bool read = WalkVdf(text, [&](int depth, const std::string& key, std::string value) {
    if (depth == 1 && !name && EqualsAsciiIgnoringCase(key, "name")) name = std::move(value);
  });
  if (!read) return std::nullopt;
  return name;
}

// --- Binary KeyValues: shortcuts.vdf ------------------------------------------

namespace {

// ShortcutsVdf's reading: each shortcut to `each` as its map ends; with no
// `each`, only whether the bytes can be read.
bool ReadShortcuts(std::string_view bytes, const ShortcutFound* each) {
  enum : unsigned char {
    kMap = 0x00, kString = 0x01, kInt32 = 0x02, kFloat = 0x03, kPointer = 0x04,
    kColour = 0x06, kUint64 = 0x07, kEnd = 0x08, kInt64 = 0x0a, kEndAlternative = 0x0b,
  };
  std::vector<std::string> open;  // the maps open below the file's own, by name
  SteamShortcut shortcut;
  size_t i = 0;
  const auto name = [&](std::string* out) {
    const size_t end = bytes.find('\0', i);
    if (end == std::string_view::npos) return false;
    out->assign(bytes.substr(i, end - i));
    i = end + 1;
    return true;
  };
  const auto in_shortcuts = [&] {
    return !open.empty() && EqualsAsciiIgnoringCase(open[0], "shortcuts");
  };
  std::string field;
  std::string text;
  for (;;) {
    if (i >= bytes.size()) return false;  // the file's map was not closed
    const auto type = static_cast<unsigned char>(bytes[i++]);
    if (type == kEnd || type == kEndAlternative) {
      if (open.empty()) return true;  // the end of the file's own map
      if (open.size() == 2 && in_shortcuts() && each != nullptr) (*each)(shortcut);
      open.pop_back();
      continue;
    }
    if (!name(&field)) return false;
    const bool shortcut_field = open.size() == 2 && in_shortcuts();
    switch (type) {
      case kMap:
        if (open.size() >= static_cast<size_t>(kMaxFileDepth)) return false;
        open.push_back(field);
        if (open.size() == 2 && in_shortcuts()) shortcut = SteamShortcut{};
        break;
      case kString:
        if (!name(&text)) return false;
        if (!shortcut_field || each == nullptr) break;
        if (EqualsAsciiIgnoringCase(field, "AppName")) shortcut.app_name = text;
        if (EqualsAsciiIgnoringCase(field, "Exe")) shortcut.exe = text;
        if (EqualsAsciiIgnoringCase(field, "StartDir")) shortcut.start_dir = text;
        break;
      case kInt32:
      case kFloat:
      case kPointer:
      case kColour: {
        if (bytes.size() - i < 4) return false;
        if (type == kInt32 && shortcut_field && EqualsAsciiIgnoringCase(field, "appid")) {
          std::uint32_t value = 0;
          for (size_t b = 0; b < 4; ++b) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
          }
          shortcut.app_id = value;
        }
        i += 4;
        break;
      }
      case kUint64:
      case kInt64:
        if (bytes.size() - i < 8) return false;
        i += 8;
        break;
      default:
        return false;
    }
  }
}

}  // namespace

bool ShortcutsVdf(std::string_view bytes, const ShortcutFound& each) {
  if (!ReadShortcuts(bytes, nullptr)) return false;
  ReadShortcuts(bytes, &each);
  return true;
}

std::string Unquoted(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

std::string ShortcutProgram(std::string_view exe) {
  while (!exe.empty() && (exe.front() == ' ' || exe.front() == '\t')) exe.remove_prefix(1);
  while (!exe.empty() && (exe.back() == ' ' || exe.back() == '\t')) exe.remove_suffix(1);
  if (!exe.empty() && exe.front() == '"') {
    exe.remove_prefix(1);
    return std::string(exe.substr(0, exe.find('"')));
  }
  const std::string_view name = game::kGameExe;
  for (std::size_t at = 0; at + name.size() <= exe.size(); ++at) {
    const std::size_t end = at + name.size();
    if ((end == exe.size() || exe[end] == ' ' || exe[end] == '\t') &&
        EqualsIgnoringCase(std::string(exe.substr(at, name.size())), std::string(name))) {
      return std::string(exe.substr(0, end));
    }
  }
  return std::string(exe);
}

std::optional<std::string> LinuxPathOfDriveZ(std::string_view path) {
  if (path.size() < 3 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':' ||
      (path[2] != '\\' && path[2] != '/')) {
    return std::nullopt;
  }
  std::string linux_path(path.substr(2));
  std::replace(linux_path.begin(), linux_path.end(), '\\', '/');
  return linux_path;
}

}  // namespace veltrask::locate
