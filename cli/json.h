// A small JSON writer for the command line's --json output: values built in
// memory and written as UTF-8 text with two spaces of indent a level, member
// order kept as built, strings escaped so that any text reads back as it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace veltrask::cli {

class Json {
 public:
  Json() = default;  // null
  static Json Null() { return Json(); }
  static Json Bool(bool value);
  static Json Number(std::int64_t value);
  static Json String(const std::string& utf8);
  // The text, or null where it is empty.
  static Json StringOrNull(const std::string& utf8);
  static Json Array(std::vector<Json> items = {});
  // The members in the order given; each key once (the writer does not check).
  static Json Object(std::vector<std::pair<std::string, Json>> members = {});

  // Appends to an array or an object.
  Json& Add(Json item);
  Json& Add(const std::string& key, Json value);

  // The value as JSON text, ending in a line break. An array that holds no
  // array or object stands on one line; other arrays and objects put each
  // item or member on a line of its own.
  std::string Text() const;

 private:
  enum class Kind { kScalar, kArray, kObject };
  void Write(std::string& out, int depth) const;

  Kind kind_ = Kind::kScalar;
  std::string scalar_ = "null";  // kScalar: the value's JSON text
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

// `utf8` as a JSON string, with its quotes: '"' and '\' escaped, the control
// characters U+0000 to U+001F as \b \f \n \r \t or \u00XX, and each run of
// bytes that forms no valid UTF-8 character (a stray or cut sequence, an
// encoded surrogate) as U+FFFD (\ufffd), so that the output is valid UTF-8
// whatever a file or the registry held. Every other character is as it is (a
// reader takes UTF-8).
std::string JsonQuoted(const std::string& utf8);

}  // namespace veltrask::cli
