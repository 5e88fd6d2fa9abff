/*
 * Reads values through Registry with FakeRegistry underneath, so both the answer and the registry
 * calls behind it can be checked. The main test walks a table: each row gets a fresh fake and
 * reader, does one read, then compares the result, the log of calls, the count of open keys and
 * the malformed paths kept. A result is text, a failure with a status, or no value when the path
 * was refused before a call was made. The smaller tests cover a failed open, state carried between
 * reads, the bound on kept paths and the hive names.
 */
#include <gtest/gtest.h>

#include <optional>

#include "registry/registry.h"

#include "messages/not_found.h"
#include "tests/support/fake_registry.h"

namespace veltrask::registry {
namespace {

using testing::FakeRegistry;
using testing::kGameSubkey;
using Kind = ReadResult::Kind;

const std::string kGame = kGameSubkey;
const std::string kGamePath = game::kGameKeyPath;
// Start of the fake's log line for an open; the subkey follows the last space. A bare hive has an
// empty subkey, so its line ends in that space.
const std::string kOpenHklm = "open " + std::to_string(kLocalMachine) + " ";
const std::string kOpenGame = kOpenHklm + kGame;

struct Case {
  const char* name;
  std::string path;
  // nullopt leaves the key in place without the value, so a row that uses kGamePath fails at the
  // query and not at the open.
  std::optional<FakeRegistry::Value> stored;  // "Install Dir" under the game's key
  Kind kind;
  std::string text;  // kText: the result; kFailed: unused
  long status;       // kFailed: the status
  // The whole log in order. An empty list means the reader must turn the path down without
  // touching the registry.
  std::vector<std::string> calls;
  std::string message;  // the message shown, if any
};

// Widens each char to one unit, which is right for ASCII alone. It goes by the string's length, so
// embedded zeros survive.
std::u16string Units(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(RegistryReader, ReadsByKindOfStoredValue) {
  // Rows whose query fails expect this log too: once a key was opened, it has to be closed
  // whatever the query said.
  const std::vector<std::string> read_ok = {kOpenGame, "query 1 Install Dir", "close 1"};
  // The reader drops the last unit without looking at it: "abc" without a zero gives "ab", and
  // five units a,0,b,0,0 give four. Leading spaces go first, which is why three bare spaces leave
  // nothing to drop and fail with kInvalidData, while a terminated empty string is valid text.
  // With its terminator, a text of 254 units takes 255 units or 510 bytes and fits; one unit more
  // is kMoreData.
  const Case cases[] = {
      {"plain directory", kGamePath, FakeRegistry::String("D:\\Games\\Racing\\"), Kind::kText,
       "D:\\Games\\Racing\\", 0, read_ok, ""},
      {"outside any ANSI code page", kGamePath, FakeRegistry::String("C:\\Gämes\\Мир 🏁\\"),
       Kind::kText, "C:\\Gämes\\Мир 🏁\\", 0, read_ok, ""},
      {"empty string", kGamePath, FakeRegistry::String(""), Kind::kText, "", 0, read_ok, ""},
      {"leading spaces go, trailing stay", kGamePath, FakeRegistry::String("  a b "),
       Kind::kText, "a b ", 0, read_ok, ""},
      {"254 units fill the buffer", kGamePath, FakeRegistry::String(std::string(254, 'x')),
       Kind::kText, std::string(254, 'x'), 0, read_ok, ""},
      {"255 units do not fit", kGamePath, FakeRegistry::String(std::string(255, 'x')),
       Kind::kFailed, "", kMoreData, read_ok, ""},
      {"stored \"Error\" is a value", kGamePath, FakeRegistry::String("Error"), Kind::kText,
       "Error", 0, read_ok, ""},
      {"no zero at the end loses the last unit", kGamePath, FakeRegistry::Bytes(kRegBinary, u"abc"),
       Kind::kText, "ab", 0, read_ok, ""},
      {"list of strings", kGamePath, FakeRegistry::Bytes(kRegMultiSz, Units(std::string("a\0b\0\0", 5))),
       Kind::kText, std::string("a\0b\0", 4), 0, read_ok, ""},
      {"expandable string is not expanded", kGamePath,
       FakeRegistry::Bytes(kRegExpandSz, Units(std::string("%ProgramFiles%\\X\0", 17))), Kind::kText,
       "%ProgramFiles%\\X", 0, read_ok, ""},
      {"number", kGamePath, FakeRegistry::Value{kRegDword, {0x1e, 0, 0, 0}}, Kind::kText, "\x1e", 0,
       read_ok, ""},
      {"no data at all", kGamePath, FakeRegistry::Value{kRegBinary, {}}, Kind::kFailed, "", kInvalidData,
       read_ok, ""},
      {"only spaces, no terminator", kGamePath, FakeRegistry::String("   ", false),
       Kind::kFailed, "", kInvalidData, read_ok, ""},
      {"value missing", kGamePath, std::nullopt, Kind::kFailed, "", kNotFound, read_ok, ""},
      {"key missing", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Nobody", std::nullopt, Kind::kFailed, "",
       kNotFound, {kOpenHklm + "SOFTWARE\\Nobody"}, ""},
      {"bare hive opens the root itself", "HKEY_LOCAL_MACHINE", std::nullopt, Kind::kFailed, "",
       kNotFound, {kOpenHklm}, ""},
      {"second backslash stays in the subkey", "HKEY_LOCAL_MACHINE\\\\SOFTWARE", std::nullopt,
       Kind::kFailed, "", kNotFound, {kOpenHklm + "\\SOFTWARE"}, ""},
      {"hive in other case", "HKEY_Local_Machine\\SOFTWARE", std::nullopt, Kind::kNoValue, "",
       0, {}, ""},
      {"hive with trailing space", "HKEY_LOCAL_MACHINE \\SOFTWARE", std::nullopt,
       Kind::kNoValue, "", 0, {}, ""},
      {"lower-case path", "hkey_local_machine\\SOFTWARE", std::nullopt, Kind::kNoValue, "", 0,
       {}, "Incorrect Format:\n\nhkey_local_machine\\SOFTWARE"},
      {"ends in a backslash", kGamePath + "\\", std::nullopt, Kind::kNoValue, "", 0, {},
       "Incorrect Format:\n\n" + kGamePath + "\\"},
      {"empty path", "", std::nullopt, Kind::kNoValue, "", 0, {}, "Incorrect Format:\n\n"},
      {"shorter than HKEY_", "HKEY", std::nullopt, Kind::kNoValue, "", 0, {},
       "Incorrect Format:\n\nHKEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry fake;
    // The key is added for all rows, so the "key missing" row has to name a different one.
    fake.AddKey(kLocalMachine, kGame);
    if (c.stored) fake.Set(kLocalMachine, kGame, "Install Dir", *c.stored);
    Registry reader(fake);

    const ReadResult result = reader.ReadStringValue(c.path, "Install Dir");
    std::vector<std::string> messages;
    // The reader keeps bare paths; the wording comes from messages, so a row checks both together.
    for (const std::string& path : reader.MalformedPaths()) {
      messages.push_back(veltrask::messages::IncorrectFormat(path));
    }

    EXPECT_EQ(result.kind, c.kind);
    if (c.kind == Kind::kText) {
      EXPECT_EQ(result.text, c.text);
    }
    if (c.kind == Kind::kFailed) {
      EXPECT_EQ(result.status, c.status);
    }
    EXPECT_EQ(fake.calls, c.calls);
    // Catches a handle leaked on a path where the log alone might be misread.
    EXPECT_EQ(fake.open_count, 0) << "a key was left open";
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.message});
  }
}

// When the open fails there is no handle, so neither a query nor a close may follow, and the
// status of the open is handed on as it is.
TEST(RegistryReader, FailedOpenIsAFailureWithItsStatus) {
  FakeRegistry fake;
  // Differs from kNotFound on purpose of the check: the key was not added either, and the status
  // shows which cause was reported.
  fake.open_status = kAccessDenied;
  Registry reader(fake);
  const ReadResult result = reader.ReadStringValue(kGamePath, "Install Dir");
  EXPECT_EQ(result.kind, Kind::kFailed);
  EXPECT_EQ(result.status, kAccessDenied);
  EXPECT_EQ(fake.calls, std::vector<std::string>{kOpenGame});
}

TEST(RegistryReader, MalformedPathAfterAGoodReadReadsNothing) {
  FakeRegistry fake;
  fake.AddKey(kLocalMachine, kGame);
  fake.Set(kLocalMachine, kGame, "Install Dir", FakeRegistry::String("D:\\X\\"));
  Registry reader(fake);
  ASSERT_TRUE(reader.ReadStringValue(kGamePath, "Install Dir").ok());
  // Empties the log of the good read, so that what is in it afterwards belongs to the malformed
  // one.
  fake.calls.clear();
  // The text of the earlier read must not come back here as a result.
  EXPECT_EQ(reader.ReadStringValue("bad\\path", "Install Dir").kind, Kind::kNoValue);
  EXPECT_TRUE(fake.calls.empty());
}

// One reader meets many malformed paths: each is kept in the order met, a
// good read between them keeps none, and past the bound no more are kept.
TEST(RegistryReader, MalformedPathsAreKeptInOrderUpToTheBound) {
  FakeRegistry fake;
  fake.AddKey(kLocalMachine, kGame);
  fake.Set(kLocalMachine, kGame, "Install Dir", FakeRegistry::String("D:\\X\\"));
  Registry reader(fake);
  std::vector<std::string> expected;
  // Goes three past the bound. The first kMaxMalformedPaths paths stay and the later ones are
  // dropped, so "bad 0" is still at the front at the end.
  for (std::size_t i = 0; i < Registry::kMaxMalformedPaths + 3; ++i) {
    const std::string path = "bad " + std::to_string(i);
    EXPECT_EQ(reader.ReadStringValue(path, "Install Dir").kind, Kind::kNoValue);
    ASSERT_TRUE(reader.ReadStringValue(kGamePath, "Install Dir").ok());
    if (expected.size() < Registry::kMaxMalformedPaths) expected.push_back(path);
  }
  EXPECT_EQ(reader.MalformedPaths(), expected);
}

// The hive table written out again on purpose: the test is its oracle.
TEST(RegistryReader, HiveNames) {
  // Zero means that the name is no hive. Names must match whole and in upper case, so a trailing
  // space or the short form HKLM gives zero.
  const std::pair<const char*, RootKey> cases[] = {
      {"HKEY_CLASSES_ROOT", kClassesRoot},
      {"HKEY_CURRENT_USER", kCurrentUser},
      {"HKEY_LOCAL_MACHINE", kLocalMachine},
      {"HKEY_USERS", kUsers},
      {"HKEY_PERFORMANCE_DATA", kPerformanceData},
      {"HKEY_CURRENT_CONFIG", kCurrentConfig},
      {"HKEY_DYN_DATA", kDynData},
      {"HKEY_local_machine", 0},
      {"HKEY_LOCAL_MACHINE ", 0},          {"HKLM", 0},
      {"", 0},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Registry::HiveHandleFor(name), key);
  }
}

}  // namespace
}  // namespace veltrask::registry
