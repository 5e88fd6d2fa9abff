#include "cli/json.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrask::cli {
namespace {

// What a JSON reader would misread or refuse: quotes and backslashes (Windows
// paths), control characters, bytes that are no UTF-8; what it takes as it is.
TEST(JsonQuoted, EscapesWhatAReaderNeedsAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"empty", "", "\"\""},
      {"a Windows path", "C:\\Games\\NFS\\", "\"C:\\\\Games\\\\NFS\\\\\""},
      {"quotes", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"the short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other control characters", std::string("\x01\x1b[2J\x1f", 6) + std::string(1, '\0'),
       "\"\\u0001\\u001b[2J\\u001f\\u0000\""},
      {"UTF-8 as it is", "Мир ñ 游戏 \xF0\x9F\x8E\xAE", "\"Мир ñ 游戏 \xF0\x9F\x8E\xAE\""},
      {"a stray byte", "a\xFF" "b", "\"a\\ufffdb\""},
      {"a cut sequence", "a\xE2\x82", "\"a\\ufffd\""},
      {"a lone continuation byte", "\x80z", "\"\\ufffdz\""},
      {"an encoded surrogate", "\xED\xA0\x80", "\"\\ufffd\""},
      {"DEL and slash as they are", "\x7f/", "\"\x7f/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonQuoted(c.text), c.quoted);
  }
}

TEST(Json, WritesNestedValuesOneMemberALine) {
  Json root = Json::Object();
  root.Add("folder", Json::String("C:\\x"));
  root.Add("count", Json::Number(-3));
  root.Add("ok", Json::Bool(false));
  root.Add("none", Json::StringOrNull(""));
  root.Add("names", Json::Array({Json::String("a"), Json::Number(2)}));
  root.Add("empty", Json::Array());
  root.Add("nothing", Json::Object());
  root.Add("entries", Json::Array({Json::Object({{"n", Json::Number(1)}})}));
  EXPECT_EQ(root.Text(),
            "{\n"
            "  \"folder\": \"C:\\\\x\",\n"
            "  \"count\": -3,\n"
            "  \"ok\": false,\n"
            "  \"none\": null,\n"
            "  \"names\": [\"a\", 2],\n"
            "  \"empty\": [],\n"
            "  \"nothing\": {},\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"n\": 1\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

}  // namespace
}  // namespace veltrask::cli
