// The registry file parser. Each expectation is what the wineserver (Wine 8)
// loads from the same text; the cases were checked against it.
#include "registry/wine_registry_file.h"

#include "registry/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrask::registry {
namespace {

const std::string kHeader = "WINE REGISTRY Version 2\n";

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE bytes of units, with the zero unit the loader adds to strings.
Bytes Terminated(const std::u16string& units) {
  // Works on UTF-16 units, not characters, low byte first: U+1F3C1 is two units and so four bytes,
  // and an empty string still gives the two zero bytes of the terminator.
  Bytes out;
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Uses EXPECT because ASSERT needs a function returning void. If the header is refused, the
// failure is recorded and the caller goes on with an empty RegFile, which is why callers assert
// that a key or value was found before they read it.
RegFile Parse(const std::string& body) {
  std::optional<RegFile> file = ParseWineRegistry(kHeader + body);
  EXPECT_TRUE(file.has_value()) << "not taken for a registry file";
  return file.value_or(RegFile{});
}

// The match is exact and case-sensitive, so a key is found only under the spelling the parser
// kept. The pointer refers into `file`, which must outlive it; do not pass a temporary RegFile.
const RegKey* FindKey(const RegFile& file, const std::string& path) {
  for (const RegKey& key : file.keys) {
    if (key.path == path) return &key;
  }
  return nullptr;
}

// Accepts a null key so that a FindKey result can be passed straight in; a missing key and a
// missing value both come back as null.
const RegValue* FindValue(const RegKey* key, const std::string& name) {
  if (key == nullptr) return nullptr;
  for (const RegValue& value : key->values) {
    if (value.name == name) return &value;
  }
  return nullptr;
}

// The data of value "v" of key "K" after `line` ("v"=<data>) in a file.
const RegValue* ValueOfLine(const RegFile& file) { return FindValue(FindKey(file, "K"), "v"); }

// Joins the kept problems as "line text; " in order, so one string comparison checks their number,
// order, line numbers and wording. An empty result means no problem was kept.
std::string Problems(const RegFile& file) {
  std::string out;
  for (const RegProblem& p : file.problems) out += std::to_string(p.line) + " " + p.what + "; ";
  return out;
}

TEST(WineRegistryFile, StringEscapes) {
  struct Case {
    const char* name;
    std::string written;  // between the quotes of "v"="..."
    std::u16string text;
  };
  // The written text is a raw string where the parser must see the backslashes. \x41424 takes the
  // digits 4142 and leaves a plain 4; \1012 is octal 101, "A", followed by 2; \777 is 511, the
  // unit 0x1ff. The octal row gives the length 7 because its text holds a zero unit that would
  // otherwise end it. Literals such as "a\x80" "b" are split because a C++ hex escape would take
  // the following b as another digit.
  const Case cases[] = {
      {"plain, backslashes doubled", R"(C:\\Games\\X\\)", u"C:\\Games\\X\\"},
      {"quote and brackets", R"(\"\[\])", u"\"[]"},
      {"short hex", R"(G\xe4mes)", u"G\u00e4mes"},
      {"hex as Wine writes Cyrillic", R"(\x41c\x438\x440)", u"\u041c\u0438\u0440"},
      {"hex takes four digits at most", R"(\x41424)", u"\u41424"},
      {"hex stops at a non-hex digit", R"(\x41g)", u"Ag"},
      {"long form before a hex digit", R"(\x00e4f)", u"\u00e4f"},
      {"hex before a non-hex digit is x", R"(\xzz)", u"xzz"},
      {"hex before the closing quote is x", R"(a\x)", u"ax"},
      {"surrogate pair as two escapes", R"(\xd83c\xdfc1)", u"\U0001F3C1"},
      {"octal, one to three digits", R"(\101\1012\08\7\777)",
       std::u16string(u"AA2\0" u"8\7\u01ff", 7)},
      {"control escapes", R"(\a\b\t\n\v\f\r\e)", u"\a\b\t\n\v\f\r\x1b"},
      {"any other escape is the character", R"(\q\\\é)", u"q\\\u00e9"},
      {"raw UTF-8", "G\u00e4mes \u041c\u0438\u0440 \U0001F3C1",
       u"G\u00e4mes \u041c\u0438\u0440 \U0001F3C1"},
      {"lone continuation byte dropped", "a\x80" "b", u"ab"},
      {"bad continuation drops the lead only", "a\xc3" "Ab", u"aAb"},
      {"overlong forms dropped", "a\xc0\x80" "b\xe0\x80\x80" "c", u"abc"},
      {"beyond U+10FFFF dropped", "a\xf4\x90\x80\x80" "b", u"ab"},
      {"bytes that never start UTF-8 dropped", "a\xfe\xff" "b", u"ab"},
      {"sequence cut by the quote dropped", "a\xe2\x82", u"a"},
      {"encoded surrogate kept", "a\xed\xa0\x80" "b", u"a\xd800" u"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegFile file = Parse("[K]\n\"v\"=\"" + c.written + "\"\n");
    const RegValue* value = ValueOfLine(file);
    // Has to stop the test here, since the next lines dereference the value; the problem list in
    // the message tells why the line made none.
    ASSERT_NE(value, nullptr) << Problems(file);
    EXPECT_EQ(value->type, kRegSz);
    // The data is UTF-16LE with a terminator, whereas names and paths in the other tests are
    // compared as UTF-8 strings.
    EXPECT_EQ(value->data, Terminated(c.text));
    EXPECT_TRUE(file.problems.empty()) << Problems(file);
  }
}

TEST(WineRegistryFile, ValueTypes) {
  struct Case {
    const char* data;  // after "v"=
    std::uint32_t type;
    Bytes bytes;
  };
  // Numbers keep their low 32 bits: dword:123456789 becomes 0x23456789, stored as 89 67 45 23, and
  // the type in hex(100000001) becomes 1. A number too large even for 64 bits gives all ones
  // instead. Quoted strings gain a zero unit, so str(7):"a\0b\0" is five units or ten bytes, but
  // hex data is taken as written: hex(1):41,00 stays two bytes. In hex lists, blanks separate
  // bytes as commas do, and a comma at the end is allowed.
  const Case cases[] = {
      {R"("x"junk after the quote)", kRegSz, Terminated(u"x")},
      {R"("")", kRegSz, Terminated(u"")},
      {R"(str:"x")", kRegSz, Terminated(u"x")},
      {R"(str(2):"%ProgramFiles%\\X")", kRegExpandSz, Terminated(u"%ProgramFiles%\\X")},
      {R"(str(7):"a\0b\0")", kRegMultiSz, Terminated(std::u16string(u"a\0b\0", 4))},
      {R"(str(7):"")", kRegMultiSz, Terminated(u"")},
      {"dword:0000001e", kRegDword, {0x1e, 0, 0, 0}},
      {"dword:-1", kRegDword, {0xff, 0xff, 0xff, 0xff}},
      {"dword:0x10", kRegDword, {0x10, 0, 0, 0}},
      {"dword: 1f junk", kRegDword, {0x1f, 0, 0, 0}},
      {"dword:123456789", kRegDword, {0x89, 0x67, 0x45, 0x23}},
      {"dword:10000000000000001", kRegDword, {0xff, 0xff, 0xff, 0xff}},  // beyond 64 bits
      {"dword:zz", kRegDword, {0, 0, 0, 0}},
      {"dword:", kRegDword, {0, 0, 0, 0}},
      {"hex:01,02,ff", kRegBinary, {0x01, 0x02, 0xff}},
      {"hex:", kRegBinary, {}},
      {"hex:1 2,3  ,  4,", kRegBinary, {1, 2, 3, 4}},
      {"hex:0x12,3", kRegBinary, {0x12, 3}},
      {"hex(2):41,00,42,00", kRegExpandSz, {0x41, 0, 0x42, 0}},
      {"hex(1):41,00", kRegSz, {0x41, 0}},
      {"hex(7):61,00,00,00,00,00", kRegMultiSz, {0x61, 0, 0, 0, 0, 0}},
      {"hex(0x4): ", kRegDword, {}},
      {"hex( 1):41,00", kRegSz, {0x41, 0}},
      {"hex():01", kRegNone, {1}},
      {"hex(100000001):01", kRegSz, {1}},
      {"hex(-1):01", 0xffffffff, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const RegFile file = Parse(std::string("[K]\n\"v\"=") + c.data + "\n");
    const RegValue* value = ValueOfLine(file);
    ASSERT_NE(value, nullptr) << Problems(file);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data, c.bytes);
    // Odd but accepted forms, such as junk after a closing quote or a dword with no digits, must
    // load without any report.
    EXPECT_TRUE(file.problems.empty()) << Problems(file);
  }
}

TEST(WineRegistryFile, MalformedDataLeaveAnEmptyValue) {
  // These sit close to accepted forms: "hex:" may be empty, but a blank before the first byte or
  // two commas in a row spoil the list. In "abc\" the backslash escapes the last quote, so the
  // string never closes. The last case is built with the length 7 to keep its zero byte, which
  // ends the line before the closing quote.
  const std::string cases[] = {
      "hex:123",  "hex: 01",   "hex:01,,02", "hex:01,02 zz",  "hex:-1",
      "hex(0x):01", "hex(7)x:01", "zz",      "str(7)x\"a\"", R"("abc)",
      R"("abc\")", std::string("\"ab\0cd\"", 7),
  };
  for (const std::string& data : cases) {
    SCOPED_TRACE(data);
    const RegFile file = Parse("[K]\n\"v\"=\"old\"\n\"v\"=" + data + "\n\"after\"=\"x\"\n");
    const RegValue* value = ValueOfLine(file);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, kRegNone);
    EXPECT_TRUE(value->data.empty());
    EXPECT_EQ(Problems(file), "4 Malformed value; ");
    // One bad line must not stop the load: the value on the next line still reaches the same key.
    EXPECT_NE(FindValue(FindKey(file, "K"), "after"), nullptr);
  }
}

TEST(WineRegistryFile, ValueNames) {
  struct Case {
    std::string line;
    std::string name;  // "-" when no value is made
  };
  // An @ stands for the key's default value, whose name is the empty string; that is why "-" and
  // not "" marks the lines that make no value. The name with \0 is given the length 3 so that its
  // zero byte takes part in the comparison.
  const Case cases[] = {
      {R"(@="d")", ""},
      {R"(@ = "d")", ""},
      {R"(  "indented"="x")", "indented"},
      {R"("spaced" = "x")", "spaced"},
      {R"("q\"uote"="x")", "q\"uote"},
      {R"("x\x41"="x")", "xA"},
      {R"("uk\x490"="x")", "uk\u0490"},
      {R"("a\0b"="x")", std::string("a\0b", 3)},
      {R"("no equals" "x")", "-"},
      {R"(@x="x")", "-"},
      {R"("unterminated=x)", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RegFile file = Parse("[K]\n" + c.line + "\n");
    const RegKey* key = FindKey(file, "K");
    ASSERT_NE(key, nullptr);
    // A bad name drops the whole line, unlike bad data after a good name, which still makes an
    // empty value.
    if (c.name == "-") {
      EXPECT_TRUE(key->values.empty());
      EXPECT_EQ(Problems(file), "3 Malformed value name; ");
    } else {
      ASSERT_EQ(key->values.size(), 1u);
      EXPECT_EQ(key->values[0].name, c.name);
      EXPECT_TRUE(file.problems.empty()) << Problems(file);
    }
  }
}

TEST(WineRegistryFile, HexListsContinueOnTheNextLine) {
  const RegFile file = Parse(
      "[K]\n"
      "\"plain\"=hex:01,02,\\\n"
      "  03,04\n"
      "\"junk after the backslash\"=hex:05,\\ whatever\n"
      "  06\n"
      "\"crlf\"=hex(2):41,00,\\\r\n"
      "  00,00\r\n"
      "\"spaced\"=hex:07 \\\n"
      "\t08\n"
      "\"swallows a key line\"=hex:09,\\\n"
      "[Eaten]\n"
      "\"after\"=\"x\"\n"
      "\"cut off\"=hex:0a,\\");
  const RegKey* key = FindKey(file, "K");
  ASSERT_NE(key, nullptr);
  struct Expected {
    const char* name;
    std::uint32_t type;
    Bytes bytes;
  };
  const Expected expected[] = {
      {"plain", 3, {1, 2, 3, 4}},
      {"junk after the backslash", 3, {5, 6}},
      {"crlf", 2, {0x41, 0, 0, 0}},
      {"spaced", 3, {7, 8}},
      {"swallows a key line", 0, {}},
      {"after", 1, Terminated(u"x")},
      {"cut off", 0, {}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const RegValue* value = FindValue(key, e.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, e.type);
    EXPECT_EQ(value->data, e.bytes);
  }
  // The key line was used up as hex data, so no key was made and "after" still went to K.
  EXPECT_EQ(FindKey(file, "Eaten"), nullptr);
  EXPECT_EQ(Problems(file), "12 Malformed value; 14 Malformed value; ");
}

// Turns a parsed file into text, with the architecture, keys, link marks, values and problems in
// order, so that two results can be compared at once and a difference shows up readably in the
// failure message.
std::string Describe(const RegFile& file) {
  std::string out = file.win64 ? "win64\n" : "win32\n";
  for (const RegKey& key : file.keys) {
    out += "[" + key.path + "]" + (key.link ? " link" : "") + "\n";
    for (const RegValue& value : key.values) {
      out += value.name + "=" + std::to_string(value.type) + ":";
      for (std::uint8_t b : value.data) out += std::to_string(b) + ",";
      out += "\n";
    }
  }
  return out + Problems(file);
}

TEST(WineRegistryFile, CrlfLineEndsReadAsLf) {
  const std::string lf =
      "WINE REGISTRY Version 2\n"
      ";; All keys relative to \\\\Machine\n"
      "\n"
      "#arch=win64\n"
      "\n"
      "[Software\\\\Wow6432Node\\\\Vendor] 1700000000\n"
      "#time=1d9d0a1b2c3d4e5\n"
      "@=\"default\"\n"
      "\"Path\"=\"C:\\\\X\\\\\"\n"
      "\"B\"=hex:01,02,\\\n"
      "  03\n"
      "\"D\"=dword:0000001e\n"
      "garbage\n";
  std::string crlf;
  // Rewrites the same text with "\r\n" for each "\n", which also puts a '\r' after the backslash
  // that continues the hex list.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::optional<RegFile> a = ParseWineRegistry(lf);
  const std::optional<RegFile> b = ParseWineRegistry(crlf);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Describe(*b), Describe(*a));
  EXPECT_TRUE(a->win64);
  EXPECT_EQ(a->keys.size(), 1u);
  EXPECT_EQ(Problems(*a), "13 Unrecognized input; ");
}

TEST(WineRegistryFile, LaterLinesWinAndKeysMerge) {
  // Key and value names match without regard to case. The first spelling and the first position
  // are kept while the data comes from the last line: "A" is set to 1 and then, through "a", to 3.
  const RegFile file = Parse(
      "[Vendor\\\\Game]\n"
      "\"A\"=\"1\"\n"
      "\"keep\"=\"1\"\n"
      "\"keep\"=\"2\"\n"
      "[vendor\\\\GAME]\n"
      "\"a\"=\"3\"\n"
      "\"B\"=\"4\"\n"
      "\"KEEP\"=zz\n");
  ASSERT_EQ(file.keys.size(), 1u);
  const RegKey& key = file.keys[0];
  EXPECT_EQ(key.path, "Vendor\\Game");
  ASSERT_EQ(key.values.size(), 3u);
  EXPECT_EQ(key.values[0].name, "A");
  EXPECT_EQ(key.values[0].data, Terminated(u"3"));
  EXPECT_EQ(key.values[1].name, "keep");
  EXPECT_EQ(key.values[1].type, 0u) << "a malformed later line still wins";
  EXPECT_EQ(key.values[2].name, "B");
}

TEST(WineRegistryFile, OnlyTheExactHeaderMakesARegistryFile) {
  struct Case {
    const char* name;
    std::string text;
    bool registry;
  };
  // Only a line end may follow the header text, and even that may be missing. A blank, a byte
  // order mark or a change of case is enough for the text to be refused.
  const Case cases[] = {
      {"header", "WINE REGISTRY Version 2\n[K]\n", true},
      {"header with CRLF", "WINE REGISTRY Version 2\r\n", true},
      {"header alone, no line end", "WINE REGISTRY Version 2", true},
      {"empty text", "", false},
      {"other version", "WINE REGISTRY Version 1\n", false},
      {"trailing space", "WINE REGISTRY Version 2 \n", false},
      {"leading space", " WINE REGISTRY Version 2\n", false},
      {"byte order mark", "\xef\xbb\xbfWINE REGISTRY Version 2\n", false},
      {"other case", "wine registry version 2\n", false},
      {"regedit export", "Windows Registry Editor Version 5.00\r\n", false},
      {"blank line first", "\nWINE REGISTRY Version 2\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused header gives an empty optional, not a RegFile with a problem in it.
    EXPECT_EQ(ParseWineRegistry(c.text).has_value(), c.registry);
  }
}

TEST(WineRegistryFile, BadLinesAreReportedAndSkipped) {
  const RegFile file = Parse(
      "\"early\"=\"x\"\n"               // 2: before any key
      "garbage\n"                       // 3
      "[A] 1\n"                         // 4
      "=x\n"                            // 5
      "\"v\"=\"1\"\n"                   // 6
      "[B\\\\unterminated\n"            // 7: its values belong to no key
      "\"lost\"=\"x\"\n"                // 8
      "; comment\n"                     // 9
      "#time=1d9d0a1b2c3d4e5\n"         // 10: an option of no key: ignored
      "   \t\n"                         // 11
      "[C]\n"                           // 12
      "\"w\"=\"2\"\n");                 // 13
  EXPECT_EQ(Problems(file),
            "2 Value without key; 3 Unrecognized input; 5 Unrecognized input; 7 Malformed key; "
            "7 Error creating key; 8 Value without key; ");
  ASSERT_EQ(file.keys.size(), 2u);
  EXPECT_EQ(file.keys[0].path, "A");
  EXPECT_EQ(file.keys[1].path, "C");
  EXPECT_NE(FindValue(&file.keys[0], "v"), nullptr);
  EXPECT_NE(FindValue(&file.keys[1], "w"), nullptr);
}

TEST(WineRegistryFile, KeyNames) {
  struct Case {
    std::string line;
    std::string path;
  };
  // Text after the closing bracket is ignored, whether or not it is a number. Empty parts of a
  // path vanish: A\\\\B holds two separators and still gives A\B. A backslash written as \x5c ends
  // up in the path just as a doubled one does. An empty path is the hive itself, and it can hold
  // values.
  const Case cases[] = {
      {R"([Software\\Vendor] 1700000000)", "Software\\Vendor"},
      {R"([Software\\Vendor])", "Software\\Vendor"},
      {R"([Software\\Vendor] not a time)", "Software\\Vendor"},
      {R"([a\]b])", "a]b"},
      {R"([q"z])", "q\"z"},
      {R"([trailing space ])", "trailing space "},
      {R"([x\x41y])", "xAy"},
      {R"([\x41c\x438\x440])", "\u041c\u0438\u0440"},
      {"[\u041c\u0438\u0440]", "\u041c\u0438\u0440"},
      {R"([x\x5cy])", "x\\y"},
      {R"([A\\\\B])", "A\\B"},
      {R"([A\\])", "A"},
      {R"([\\A])", "A"},
      {R"([])", ""},
      {R"([\\])", ""},
      {R"([\0name])", ""},  // a first unit of zero: the loader takes the hive
      {"\t[Indented]", "Indented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RegFile file = Parse(c.line + "\n\"v\"=\"x\"\n");
    // A key line that loads adds one entry for its full path; the parents, such as Software, get
    // no entry of their own.
    ASSERT_EQ(file.keys.size(), 1u) << Problems(file);
    EXPECT_EQ(file.keys[0].path, c.path);
    // The value line that follows checks that the key became the current one and was not merely
    // listed.
    EXPECT_EQ(file.keys[0].values.size(), 1u);
  }
}

TEST(WineRegistryFile, KeyNameLimit) {
  // The limit of 256 applies to one part of the path, not to the whole: "Long\" and 256 letters
  // load, though together they are longer. With 257 letters the key fails, and so does the value
  // on the line after it.
  const RegFile file = Parse("[Long\\\\" + std::string(256, 'y') + "]\n\"v\"=\"ok\"\n" +
                             "[Longer\\\\" + std::string(257, 'x') + "]\n\"v\"=\"lost\"\n");
  ASSERT_EQ(file.keys.size(), 2u);
  EXPECT_EQ(file.keys[0].path, "Long\\" + std::string(256, 'y'));
  EXPECT_EQ(file.keys[1].path, "Longer") << "Wine made the keys before the long name";
  EXPECT_TRUE(file.keys[1].values.empty());
  EXPECT_EQ(Problems(file), "4 Error creating key; 5 Value without key; ");
}

TEST(WineRegistryFile, Architecture) {
  struct Case {
    const char* name;
    std::string body;
    bool win64;
    bool keeps_b;  // the key after the second option is loaded
    std::string problems;
  };
  // An #arch line counts for the file only while no key is current. The broken line "[x" is there
  // to leave the parser without a key after [A], so that the next #arch is read as a file option;
  // the last case lacks it, and its second #arch changes nothing.
  const Case cases[] = {
      {"64-bit", "#arch=win64\n[A]\n[B]\n", true, true, ""},
      {"32-bit", "#arch=win32\n[A]\n[B]\n", false, true, ""},
      {"none", "[A]\n[B]\n", false, true, ""},
      {"unknown ends the load", "[A]\n[x\n#arch=win128\n[B]\n", false, false,
       "3 Malformed key; 3 Error creating key; 4 Unknown architecture; "},
      {"a second that differs ends the load", "#arch=win64\n[A]\n[x\n#arch=win32\n[B]\n", true,
       false, "4 Malformed key; 4 Error creating key; 5 Mismatched architecture; "},
      {"inside a key it is a key option", "#arch=win64\n[A]\n#arch=win32\n[B]\n", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegFile file = Parse(c.body);
    EXPECT_EQ(file.win64, c.win64);
    // What was read before the load ended is kept, so A is present in all the cases, including the
    // two that never reach B.
    EXPECT_NE(FindKey(file, "A"), nullptr);
    EXPECT_EQ(FindKey(file, "B") != nullptr, c.keeps_b);
    EXPECT_EQ(Problems(file), c.problems);
  }
}

TEST(WineRegistryFile, LinkOption) {
  // The option marks the key it stands under, even with another option line between them, and the
  // mark does not carry over to the next key.
  const RegFile file = Parse(
      "[Software\\\\Wow6432Node\\\\Classes] 1\n"
      "#time=1dd9120d3e376dc\n"
      "#link\n"
      "\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n"
      "[Software\\\\Classes] 1\n");
  ASSERT_EQ(file.keys.size(), 2u);
  EXPECT_TRUE(file.keys[0].link);
  EXPECT_FALSE(file.keys[1].link);
}

TEST(WineRegistryFile, NulByteEndsItsLine) {
  // The zero bytes are added as single characters because one inside a literal would end the
  // conversion to std::string. The first comes after the closing quote, so "m" is complete and the
  // junk is dropped; the second comes before it, so "n" is left unterminated and becomes an empty
  // value.
  const RegFile file = Parse(std::string("[K]\n\"m\"=\"ab\"") + '\0' + "junk\n\"n\"=\"ab" + '\0' +
                             "cd\"\n\"after\"=\"z\"\n");
  const RegKey* key = FindKey(file, "K");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(FindValue(key, "m"), nullptr);
  EXPECT_EQ(FindValue(key, "m")->data, Terminated(u"ab"));
  ASSERT_NE(FindValue(key, "n"), nullptr);
  EXPECT_EQ(FindValue(key, "n")->type, 0u);
  // The zero byte ends only its own line; the parser picks up again after the next line end.
  EXPECT_NE(FindValue(key, "after"), nullptr);
}

TEST(WineRegistryFile, TruncatedAnywhere) {
  const std::string text = kHeader +
                           "#arch=win64\n"
                           "[Software\\\\Wow6432Node\\\\G\\xe4mes\\]] 1700000000\n"
                           "@=\"C:\\\\G\\x00e4f\\101 \xd0\x9c\"\n"
                           "\"M\"=str(7):\"a\\0b\\0\"\n"
                           "\"B\"=hex(2):41,00,\\\n"
                           "  00,00\n"
                           "\"D\"=dword:0000001e\n";
  // Tries every prefix, from the empty text to the whole, so that cuts fall inside escapes, a
  // two-byte UTF-8 character, the hex list and its continuation. Only acceptance is compared, so
  // beyond that the loop shows that the parser gets through each cut.
  for (size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    const std::optional<RegFile> file = ParseWineRegistry(text.substr(0, n));
    // kHeader includes its '\n', and the header is accepted without it, hence the minus one: 23
    // characters are enough.
    EXPECT_EQ(file.has_value(), n >= kHeader.size() - 1);
  }
  // Cut inside a string, and inside a key name.
  const RegFile in_value = Parse("[K]\n\"v\"=\"abc");
  ASSERT_NE(ValueOfLine(in_value), nullptr);
  EXPECT_EQ(ValueOfLine(in_value)->type, 0u);
  EXPECT_EQ(Problems(in_value), "3 Malformed value; ");
  EXPECT_EQ(Problems(Parse("[K]\n[Soft")), "3 Malformed key; 3 Error creating key; ");
}

// A file read in blocks parses as the whole text does, wherever the blocks
// end, with long comment, option and stray lines not kept whole (here beyond
// a few bytes, to see every cut): lines across blocks, a hex list continued
// across them, a '\r' before a block's '\n', NULs, options and the header
// itself long or cut.
TEST(WineRegistryFile, InBlocksAsWhole) {
  const std::string nul(1, '\0');
  // Makes 250 problems, more than a RegFile keeps, so that the comparison also covers dropping the
  // later ones while still counting them. The lines differ in length, which moves the places where
  // blocks end.
  const std::string many_stray = [] {
    std::string s;
    for (int i = 0; i < 250; ++i) s += "stray " + std::to_string(i) + "\n";
    return s;
  }();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"values", kHeader + "#arch=win64\n[K\\\\L] 1\n\"v\"=\"a long string value\"\r\n"
                           "\"h\"=hex:01,02,\\\n   03,04\n@=dword:1e\n#link\n"},
      {"stray and comments", kHeader + "; a comment that goes on and on\r\n" + many_stray +
                                     "   \t   \t   \t   \t   \t   \t   \t   [K]\n\"v\"=\"x\"\n"},
      {"options", kHeader + "#arch=win64\r\n#arch=win64                            \n"
                            "[K]\n#linkage of some length, and more\n#time=1d9d0a1b2c3d4e5\n"},
      {"an unknown architecture", kHeader + "#arch=win64xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n[K]\n"},
      {"NULs", kHeader + "[K]\n\"m\"=\"ab\"" + nul + "junk junk junk junk junk\n;" + nul +
                   "\r\n\"n\"=\"ab" + nul + "cd\"\r\n\"after\"=\"z\"\n"},
      {"no last line end", kHeader + "[K]\n\"v\"=\"abc\"\r"},
      {"a long header", "WINE REGISTRY Version 2 and then a great deal more\n[K]\n"},
      {"a header cut by a NUL", "WINE REGISTRY Version 2" + nul + "xyz\n[K]\n"},
      {"a header with a CR", "WINE REGISTRY Version 2\r\n[K]\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const std::optional<RegFile> whole = ParseWineRegistry(c.text);
    // Blocks of one byte put a cut at every position, between '\r' and '\n' too, while blocks of
    // 64 can hold several lines. The small long-line limits make even short lines count as long;
    // kLongLine is tried along with them.
    for (const size_t block : {size_t{1}, size_t{3}, size_t{64}}) {
      for (const size_t long_line : {size_t{1}, size_t{8}, kLongLine}) {
        SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block) +
                     ", long lines from " + std::to_string(long_line));
        size_t at = 0;
        // Hands out views into c.text, which outlives the parse, and advances `at` through the
        // reference, so `at` has to start from 0 for each combination. At the end of the text
        // substr gives an empty view, since `at` never passes the size.
        const std::function<std::string_view()> next = [&] {
          const std::string_view part = std::string_view(c.text).substr(at, block);
          at += part.size();
          return part;
        };
        const std::optional<RegFile> blocks = ParseWineRegistry(next, long_line);
        // For a header that is refused, agreeing on the refusal is the whole check; without the
        // `continue` below, the empty optionals would be dereferenced.
        ASSERT_EQ(blocks.has_value(), whole.has_value());
        if (!whole) continue;
        EXPECT_EQ(blocks->win64, whole->win64);
        EXPECT_EQ(Problems(*blocks), Problems(*whole));
        EXPECT_EQ(blocks->problem_count, whole->problem_count);
        // The sizes are asserted before the loops because the same index is used on both results.
        ASSERT_EQ(blocks->keys.size(), whole->keys.size());
        for (size_t k = 0; k < whole->keys.size(); ++k) {
          EXPECT_EQ(blocks->keys[k].path, whole->keys[k].path);
          EXPECT_EQ(blocks->keys[k].link, whole->keys[k].link);
          ASSERT_EQ(blocks->keys[k].values.size(), whole->keys[k].values.size());
          for (size_t v = 0; v < whole->keys[k].values.size(); ++v) {
            EXPECT_EQ(blocks->keys[k].values[v].name, whole->keys[k].values[v].name);
            EXPECT_EQ(blocks->keys[k].values[v].type, whole->keys[k].values[v].type);
            EXPECT_EQ(blocks->keys[k].values[v].data, whole->keys[k].values[v].data);
          }
        }
      }
    }
  }
}

// A file of stray lines keeps the first problems and counts them all.
TEST(WineRegistryFile, ProblemsKeptAreTheFirst) {
  std::string body;
  for (int i = 0; i < 250; ++i) body += "stray\n";
  const RegFile file = Parse(body + "[K]\n");
  EXPECT_EQ(file.problem_count, 250u);
  ASSERT_EQ(file.problems.size(), RegFile::kProblemsKept);
  EXPECT_EQ(file.problems.front().line, 2);
  EXPECT_EQ(file.problems.back().line, 101);
  // Reaching the limit on kept problems does not end the load: the key after the stray lines is
  // still read.
  EXPECT_NE(FindKey(file, "K"), nullptr);
}

}  // namespace
}  // namespace veltrask::registry
