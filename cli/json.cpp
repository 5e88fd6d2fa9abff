#include "cli/json.h"

#include <algorithm>

#include "base/text.h"

namespace veltrask::cli {
namespace {

// The end of the UTF-8 character that begins at `at`: the next byte that is
// no continuation byte.
size_t NextCharacter(const std::string& text, size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

Json Json::Bool(bool value) {
  Json json;
  json.scalar_ = value ? "true" : "false";
  return json;
}

Json Json::Number(std::int64_t value) {
  Json json;
  json.scalar_ = std::to_string(value);
  return json;
}

Json Json::String(const std::string& utf8) {
  Json json;
  json.scalar_ = JsonQuoted(utf8);
  return json;
}

Json Json::StringOrNull(const std::string& utf8) { return utf8.empty() ? Null() : String(utf8); }

Json Json::Array(std::vector<Json> items) {
  Json json;
  json.kind_ = Kind::kArray;
  json.items_ = std::move(items);
  return json;
}

Json Json::Object(std::vector<std::pair<std::string, Json>> members) {
  Json json;
  json.kind_ = Kind::kObject;
  json.members_ = std::move(members);
  return json;
}

Json& Json::Add(Json item) {
  items_.push_back(std::move(item));
  return *this;
}

Json& Json::Add(const std::string& key, Json value) {
  members_.emplace_back(key, std::move(value));
  return *this;
}

std::string Json::Text() const {
  std::string out;
  Write(out, 0);
  return out + "\n";
}

void Json::Write(std::string& out, int depth) const {
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  const std::string closing(static_cast<size_t>(depth) * 2, ' ');
  switch (kind_) {
    case Kind::kScalar:
      out += scalar_;
      return;
    case Kind::kArray: {
      if (items_.empty()) {
        out += "[]";
        return;
      }
      const bool flat = std::all_of(items_.begin(), items_.end(),
                                    [](const Json& item) { return item.kind_ == Kind::kScalar; });
      out += flat ? "[" : "[\n";
      for (size_t i = 0; i < items_.size(); ++i) {
        if (!flat) out += indent;
        items_[i].Write(out, depth + 1);
        if (i + 1 < items_.size()) out += flat ? ", " : ",\n";
      }
      out += flat ? "]" : "\n" + closing + "]";
      return;
    }
    case Kind::kObject:
      if (members_.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < members_.size(); ++i) {
        out += indent + JsonQuoted(members_[i].first) + ": ";
        members_[i].second.Write(out, depth + 1);
        out += i + 1 < members_.size() ? ",\n" : "\n";
      }
      out += closing + "}";
      return;
  }
}

std::string JsonQuoted(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t at = 0;
  while (at < utf8.size()) {
    const size_t end = NextCharacter(utf8, at);
    const std::string character = utf8.substr(at, end - at);
    at = end;
    const unsigned char c = static_cast<unsigned char>(character[0]);
    if (character.size() > 1 || c >= 0x80) {
      // A whole, valid character is written as it is; anything else (a lone
      // continuation byte, a cut or overlong sequence, a surrogate) as U+FFFD.
      out += IsValidUtf8(character) ? character : std::string("\\ufffd");
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace veltrask::cli
