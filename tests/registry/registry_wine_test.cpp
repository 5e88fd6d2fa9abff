// The Wine prefix's registry, read through the reader: first from files that a
// real Wine wrote, then from small files written here. The lookups expected of
// the small files are what Wine 8 answers a 32-bit program for the same files.
#include "registry/registry_wine.h"

#include "messages/kinds.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "registry/registry.h"
#include "tests/support/temp_folder.h"

namespace veltrask::registry {
namespace {

namespace fs = std::filesystem;
using testing::CopyBootedPrefix;
using testing::ReadFile;
using testing::TempFolder;
using testing::WineTemplate;
using testing::WriteFile;
using Kind = ReadResult::Kind;

// Windows system error codes, which the reader passes on as the status of a failed call.
constexpr long kInvalidHandle = 6;
constexpr long kInvalidParameter = 87;
constexpr long kBadPathname = 161;

// Writes bytes as registry files do: {0x1e, 0x00} becomes "1e,00". It serves both to build hex
// data for the small files and to compare what was read. No bytes give an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Two digits, the comma and the zero that snprintf writes.
  char cell[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02x,", b);
    out += cell;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// Low byte first and no terminator: U+041C becomes 1c,04. A character outside the BMP takes two
// units, so four bytes.
std::vector<std::uint8_t> Utf16Bytes(const std::string& utf8) {
  std::vector<std::uint8_t> out;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

// --- Files that a real Wine wrote ---------------------------------------------

// A prefix of its own, made from the booted template that VELTRASK_WINE_TEMPLATE
// names (CopyBootedPrefix).
class RealWinePrefix : public ::testing::Test {
 protected:
  // prefix_ is set only after the checks have passed. After a skip it is still empty, and TearDown
  // then starts no Wine command.
  void SetUp() override {
    const fs::path source = WineTemplate();
    if (source.empty()) GTEST_SKIP() << "VELTRASK_WINE_TEMPLATE names no booted Wine prefix";
    ASSERT_TRUE(fs::exists(source / "system.reg")) << "not a booted prefix: " << source;
    ASSERT_FALSE(folder_.path().empty());
    prefix_ = folder_.path() / "prefix";
    CopyBootedPrefix(source, prefix_);
  }

  void TearDown() override {
    // Only after a failure can this prefix's wineserver still be running.
    if (!prefix_.empty() && HasFailure()) Wine("wineserver -k");
  }

  // Runs one command in this prefix and returns what std::system gives, where 0 means that it ran
  // and succeeded. The prefix is put between single quotes, so its path must not hold one.
  int Wine(const std::string& command) {
    const std::string line = "WINEPREFIX='" + prefix_.string() + "' WINEDEBUG=-all " + command +
                             " >/dev/null 2>&1";
    return std::system(line.c_str());
  }

  // A .reg file as regedit exports it, UTF-16LE with a byte order mark, which
  // is how reg.exe takes text outside the ANSI code page.
  fs::path RegFile(const std::string& name, const std::string& utf8) {
    std::string bytes = "\xff\xfe";
    std::string crlf;
    // Line ends become CR LF before the conversion, so that each of them is widened to UTF-16 like
    // the rest of the text.
    for (char c : utf8) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (std::uint8_t b : Utf16Bytes(crlf)) bytes += static_cast<char>(b);
    const fs::path path = folder_.path() / name;
    WriteFile(path, bytes);
    return path;
  }

  TempFolder folder_;  // holds the prefix; removed last
  fs::path prefix_;
};

// Imports .reg files with Wine's own reg.exe, lets the server save them, and then reads the saved
// files without Wine. The files must be final before the first open, since WineRegistry does not
// read them again.
TEST_F(RealWinePrefix, ReadsWhatWineWrote) {
  const std::string key = "VeltraskTest-" + std::to_string(getpid()) + "-" +
                          std::to_string(std::time(nullptr));
  const std::string machine = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + key;
  // These are two layers of escapes: four backslashes here are two in the .reg file and one in the
  // registry. Expand holds the units of "%A%" and a zero; Multi holds a,0,b,0,0, of which the
  // reader returns all but the last.
  const fs::path view32 = RegFile("view32.reg",
                                  "Windows Registry Editor Version 5.00\n\n" + machine + "\\K]\n"
                                  "\"Install Dir\"=\"C:\\\\Gämes\\\\Мир\\\\\"\n"
                                  "\"Quoted\"=\"say \\\"hi\\\" 🏁\"\n"
                                  "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                                  "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                                  "\"Number\"=dword:0000001e\n"
                                  "\"Binary\"=hex:01,02,ff\n"
                                  "\"Empty\"=\"\"\n"
                                  "@=\"default\"\n");
  // This key goes into the 64-bit view alone, so that the end of the test can tell the two views
  // apart.
  const fs::path view64 = RegFile("view64.reg",
                                  "Windows Registry Editor Version 5.00\n\n" + machine +
                                      "\\Only64]\n\"Install Dir\"=\"C:\\\\64\\\\\"\n");
  ASSERT_EQ(Wine("wine reg import '" + view32.string() + "' /reg:32"), 0);
  ASSERT_EQ(Wine("wine reg import '" + view64.string() + "' /reg:64"), 0);
  ASSERT_EQ(Wine("wineserver -w"), 0);  // the server saves the files as it exits

  WineRegistry access(prefix_.string());
  Registry reader(access);
  const std::string path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\" + key + "\\K";
  // An empty name asks for the key's default value, written "@" in the file. "INSTALL DIR" has to
  // find "Install Dir", as value names ignore letter case.
  const std::pair<const char*, std::string> texts[] = {
      {"Install Dir", "C:\\Gämes\\Мир\\"},
      {"Quoted", "say \"hi\" 🏁"},
      {"Expand", "%A%"},
      {"Multi", std::string("a\0b\0", 4)},
      {"Empty", ""},
      {"", "default"},
      {"INSTALL DIR", "C:\\Gämes\\Мир\\"},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    const ReadResult result = reader.ReadStringValue(path, name);
    EXPECT_EQ(result.kind, Kind::kText) << result.status;
    EXPECT_EQ(result.text, text);
  }

  KeyHandle handle = 0;
  // Asks the access object directly, because the reader returns text and would hide the type and
  // the exact bytes. The lower-case spelling also checks that key names ignore case.
  ASSERT_EQ(access.OpenKey(kLocalMachine, "software\\" + key + "\\k", &handle), kSuccess);
  // Each pair is the registry type and the data: 4 is a DWORD, stored low byte first, and 3 is
  // binary.
  const std::pair<const char*, std::pair<std::uint32_t, std::string>> raw[] = {
      {"Number", {4, "1e,00,00,00"}},
      {"Binary", {3, "01,02,ff"}},
  };
  for (const auto& [name, expected] : raw) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> data(16);
    std::uint32_t type = 0;
    // Goes in as the room in the buffer and comes back as the bytes written, by which the buffer
    // is then cut.
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(access.QueryValue(handle, name, &type, data.data(), &size), kSuccess);
    data.resize(size);
    EXPECT_EQ(type, expected.first);
    EXPECT_EQ(Hex(data), expected.second);
  }
  EXPECT_EQ(access.CloseKey(handle), kSuccess);

  // reg.exe wrote Only64 for 64-bit programs: in a 64-bit prefix a 32-bit
  // program does not see it.
  const bool win64 = ReadFile(prefix_ / "system.reg").find("\n#arch=win64\n") != std::string::npos;
  const ReadResult only64 =
      reader.ReadStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\" + key + "\\Only64", "Install Dir");
  // A 32-bit prefix has a single view, so there the same import lands where the reader looks and
  // the value is found.
  if (win64) {
    EXPECT_EQ(only64.kind, Kind::kFailed);
    EXPECT_EQ(only64.status, kNotFound);
  } else {
    EXPECT_EQ(only64.text, "C:\\64\\");
  }
}

// --- Small files written by the tests ---------------------------------------

const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
// The #arch line decides whether lookups are redirected to Wow6432Node. kHeader has none, so a
// test can also use it alone.
const std::string kWin64 = kHeader + "#arch=win64\n\n";
const std::string kWin32 = kHeader + "#arch=win32\n\n";

// A key that Wine made a symbolic link, as Wine writes it.
std::string Link(const std::string& key, const std::string& target) {
  // The key is given in file form, with doubled backslashes, but the target with single ones,
  // since it is written as hex and not as quoted text. The result ends after a value line, so
  // value lines appended to it belong to the link key itself.
  return "[" + key + "] 1700000000\n#time=1d9d0a1b2c3d4e5\n#link\n\"SymbolicLinkValue\"=hex(6):" +
         Hex(Utf16Bytes(target)) + "\n";
}

// Starts each test with an empty folder in place of a prefix; the test writes system.reg or
// user.reg into it as needed.
class PrefixFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

  void Write(const char* file, const std::string& text) { WriteFile(folder_.path() / file, text); }
  std::string prefix() const { return folder_.path().string(); }

  // Uses a new WineRegistry for each call, because one object keeps what it first read. A test can
  // therefore rewrite a file between two calls and see the change.
  ReadResult Read(const std::string& path, const std::string& value) {
    WineRegistry access(prefix());
    Registry reader(access);
    return reader.ReadStringValue(path, value);
  }

  TempFolder folder_;
};

// What a read should give: its text, or the status it failed with.
struct Outcome {
  // With a text the read must succeed; without one it must fail with the status.
  std::optional<std::string> text;
  long status = 0;
};
Outcome Text(std::string text) { return {std::move(text), 0}; }
Outcome Fails(long status) { return {std::nullopt, status}; }

// Accepts kText or kFailed, as the expected outcome says. kNoValue matches neither, so a path that
// the reader refuses fails the test.
void ExpectOutcome(const ReadResult& result, const Outcome& expected) {
  if (expected.text) {
    EXPECT_EQ(result.kind, Kind::kText) << "status " << result.status;
    EXPECT_EQ(result.text, *expected.text);
  } else {
    EXPECT_EQ(result.kind, Kind::kFailed);
    EXPECT_EQ(result.status, expected.status);
  }
}

// Each value names the place where it is stored, so the text that comes back tells which key a
// lookup ended in. The same body is used under all headers, and what differs is only how names are
// redirected. The Classes key below Wow6432Node is a link to the Wow6432Node key below Classes.
const std::string kViews =
    "[Software] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\software\\\\\"\n"
    "[Software\\\\Wow6432Node] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\software32\\\\\"\n"
    "[Software\\\\Classes] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\classes root\\\\\"\n"
    "[Software\\\\Classes\\\\Wow6432Node] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\classes32 root\\\\\"\n"
    "[Software\\\\Vendor\\\\Game] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\64\\\\\"\n"
    "[Software\\\\Wow6432Node\\\\Vendor\\\\Game] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\32\\\\\"\n"
    "[Software\\\\Only64\\\\Game] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\only64\\\\\"\n"
    "[Software\\\\Wow6432Node\\\\Only32] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\only32\\\\\"\n"
    "[Software\\\\Classes\\\\Kind] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\classes\\\\\"\n"
    "[Software\\\\Classes\\\\Wow6432Node\\\\Kind32] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\classes32\\\\\"\n" +
    Link("Software\\\\Wow6432Node\\\\Classes",
         "\\Registry\\Machine\\Software\\Classes\\Wow6432Node") +
    "[Software\\\\Wow6432Node\\\\Nested\\\\Wow6432Node\\\\Deep] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\nested\\\\\"\n"
    "[Software\\\\Wow6432Node\\\\Final] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\final\\\\\"\n"
    "[Software\\\\Wow6432Node\\\\Final\\\\Wow6432Node] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\final wow\\\\\"\n";

TEST_F(PrefixFiles, ThirtyTwoBitView) {
  struct Case {
    const char* name;
    // A reference, so the header must outlive the table; the constants and no_arch do.
    const std::string& header;
    std::string key;  // below HKEY_LOCAL_MACHINE\SOFTWARE; empty: SOFTWARE itself
    Outcome outcome;
  };
  const std::string no_arch = kHeader;
  // In a 64-bit prefix "Vendor\Game" leads to Wow6432Node\Vendor\Game and gives C:\32\.
  // "Only64\Game" is missing there and fails, with no second look in the 64-bit keys. Classes
  // differs: Kind32 is found in its Wow6432Node, while Kind is not there and comes from the shared
  // key. A Wow6432Node further down is entered too, so "Nested\Deep" is found and "Final" gives
  // the value of its child. In a 32-bit prefix names are taken as they stand.
  const Case cases[] = {
      {"64-bit prefix: Wow6432Node", kWin64, "Vendor\\Game", Text("C:\\32\\")},
      {"64-bit prefix: named Wow6432Node", kWin64, "Wow6432Node\\Vendor\\Game", Text("C:\\32\\")},
      {"64-bit prefix: 64-bit only", kWin64, "Only64\\Game", Fails(kNotFound)},
      {"64-bit prefix: 32-bit only", kWin64, "Only32", Text("C:\\only32\\")},
      {"64-bit prefix: shared classes", kWin64, "Classes\\Kind", Text("C:\\classes\\")},
      {"64-bit prefix: 32-bit classes", kWin64, "Classes\\Kind32", Text("C:\\classes32\\")},
      {"64-bit prefix: Wow6432Node further down", kWin64, "Nested\\Deep", Text("C:\\nested\\")},
      {"64-bit prefix: the key's own Wow6432Node", kWin64, "Final", Text("C:\\final wow\\")},
      {"64-bit prefix: Software itself", kWin64, "", Text("C:\\software32\\")},
      {"64-bit prefix: Classes itself is shared", kWin64, "Classes", Text("C:\\classes root\\")},
      {"64-bit prefix: named 32-bit classes", kWin64, "Classes\\Wow6432Node",
       Text("C:\\classes32 root\\")},
      {"32-bit prefix", kWin32, "Vendor\\Game", Text("C:\\64\\")},
      {"32-bit prefix: Software itself", kWin32, "", Text("C:\\software\\")},
      {"32-bit prefix: all keys", kWin32, "Only64\\Game", Text("C:\\only64\\")},
      {"32-bit prefix: no redirection", kWin32, "Only32", Fails(kNotFound)},
      {"32-bit prefix: named Wow6432Node", kWin32, "Wow6432Node\\Vendor\\Game", Text("C:\\32\\")},
      {"32-bit prefix: classes", kWin32, "Classes\\Kind", Text("C:\\classes\\")},
      {"no #arch is 32-bit", no_arch, "Vendor\\Game", Text("C:\\64\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("system.reg", c.header + kViews);
    // An empty key must not leave a backslash at the end, since the reader refuses such a path as
    // malformed.
    const std::string path = "HKEY_LOCAL_MACHINE\\SOFTWARE" + (c.key.empty() ? "" : "\\" + c.key);
    ExpectOutcome(Read(path, "Install Dir"), c.outcome);
  }
}

// Checks where a link leads: to its target's values, onward to a subkey of the target, or to a
// failure when the target cannot be resolved. The links stand below Wow6432Node, because that is
// where a 64-bit prefix sends these lookups.
TEST_F(PrefixFiles, SymbolicLinks) {
  // "C:\the link itself" is stored on the link key and must not be returned; reading Shared has to
  // give the target's value. The target is not redirected again: sending Software\Shared back to
  // Wow6432Node would arrive at the link once more. Upper spells its target in another letter case
  // and with a backslash at the end.
  Write("system.reg",
        kWin64 +
            Link("Software\\\\Wow6432Node\\\\Shared", "\\Registry\\Machine\\Software\\Shared") +
            "\"Install Dir\"=\"C:\\\\the link itself\\\\\"\n"
            "[Software\\\\Shared] 1700000000\n"
            "\"Install Dir\"=\"C:\\\\shared\\\\\"\n"
            "[Software\\\\Shared\\\\Sub] 1700000000\n"
            "\"Install Dir\"=\"C:\\\\sub\\\\\"\n" +
            Link("Software\\\\Wow6432Node\\\\Upper", "\\REGISTRY\\MACHINE\\SOFTWARE\\shared\\") +
            Link("Software\\\\Wow6432Node\\\\Dangling", "\\Registry\\Machine\\Software\\Nowhere") +
            "[Software\\\\Wow6432Node\\\\NoTarget] 1700000000\n#link\n" +
            Link("Software\\\\Wow6432Node\\\\Relative", "Software\\Shared") +
            Link("Software\\\\Wow6432Node\\\\Loop",
                 "\\Registry\\Machine\\Software\\Wow6432Node\\Loop") +
            Link("Software\\\\Wow6432Node\\\\Elsewhere",
                 "\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software"));
  // The target names the user by SID, though no line of this file states one. The link still has
  // to resolve within the user's own hive.
  Write("user.reg",
        kHeader + "#arch=win64\n\n" +
            Link("Software\\\\Alias", "\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software\\Real") +
            "[Software\\\\Real] 1700000000\n\"Install Dir\"=\"C:\\\\user\\\\\"\n");
  // A target that does not exist, a link without a target and a target that does not start at
  // \Registry are reported like a missing key. Loop points at itself and must end with an error of
  // its own instead of being followed without end.
  const std::pair<std::string, Outcome> cases[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Shared", Text("C:\\shared\\")},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Shared\\Sub", Text("C:\\sub\\")},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Upper", Text("C:\\shared\\")},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Upper\\Sub", Text("C:\\sub\\")},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Shared\\Nowhere", Fails(kNotFound)},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Dangling", Fails(kNotFound)},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\NoTarget", Fails(kNotFound)},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Relative", Fails(kNotFound)},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Loop", Fails(kInvalidParameter)},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere", Fails(kNotFound)},
      {"HKEY_CURRENT_USER\\Software\\Alias", Text("C:\\user\\")},
  };
  for (const auto& [path, outcome] : cases) {
    SCOPED_TRACE(path);
    ExpectOutcome(Read(path, "Install Dir"), outcome);
  }
}

TEST_F(PrefixFiles, NamesInOtherLetterCase) {
  // Letters outside ASCII are written as \x escapes, as in "\x41c" for М. An escape ends at the
  // first character that is no hex digit, so "\x490ra" is Ґ followed by "ra".
  Write("system.reg", kWin32 +
                          "[Software\\\\\\x41c\\x438\\x440\\\\\\x490ra\\\\\\x1ea0] 1700000000\n"
                          "\"\\x41a\\x43b\\x44e\\x447\"=\"key\"\n"
                          "\"\\x130\"=\"dotted\"\n"
                          "\"Install Dir\"=\"C:\\\\X\\\\\"\n");
  // Spells the stored names the other way round: Мир as мИР, Ґra as ґRA and Ạ as ạ. The lookup
  // after the loop tries capitals, so neither spelling matches merely by being the stored one.
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\мИР\\ґRA\\ạ";
  const std::pair<const char*, Outcome> cases[] = {
      {"кЛЮЧ", Text("key")},
      {"install DIR", Text("C:\\X\\")},
      {"İ", Text("dotted")},
      {"i", Fails(kNotFound)},  // Wine lowers U+0130 to itself
      {"ı", Fails(kNotFound)},
  };
  for (const auto& [name, outcome] : cases) {
    SCOPED_TRACE(name);
    ExpectOutcome(Read(key, name), outcome);
  }
  ExpectOutcome(Read("HKEY_LOCAL_MACHINE\\software\\МИР\\ҐRA\\Ạ", "install dir"), Text("C:\\X\\"));
}

// Covers escapes in key names, value text and typed strings, from the file through to the text the
// reader returns.
TEST_F(PrefixFiles, EscapesAllTheWayThrough) {
  // An escaped bracket does not end the key name. In the value, \x takes at most four digits, so
  // "\x00e41" is ä and then 1; "\101" is octal for A, and a backslash before another character, as
  // in "\q", leaves that character. The escapes d83c and dfc1 are two halves of one character and
  // must be joined. Raw has the two UTF-8 bytes of ä unescaped. Multi is a,0,b,0 with a terminator
  // added, of which the reader drops the last unit.
  Write("system.reg",
        kWin64 +
            "[Software\\\\Wow6432Node\\\\A\\]B\\\\\\x41c\\x438\\x440] 1700000000\n"
            "\"Install Dir\"=\"C:\\\\G\\xe4mes\\\\\\x41c\\x438\\x440 "
            "\\xd83c\\xdfc1\\\\\\x00e41\\101\\\"\\q\"\n"
            "\"Raw\"=\"C:\\\\G\xc3\xa4mes\\\\\"\n"
            "\"Multi\"=str(7):\"a\\0b\\0\"\n"
            "\"Unterminated\"=hex(1):41,00,42,00,43,00\n"
            "\"Raw bytes\"=hex:41,00,42,00,43,00\n");
  // The path leaves out Wow6432Node; the 64-bit header makes the lookup go there.
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\A]B\\Мир";
  const std::pair<const char*, Outcome> cases[] = {
      {"Install Dir", Text("C:\\Gämes\\Мир 🏁\\ä1A\"q")},
      {"Raw", Text("C:\\Gämes\\")},
      {"Multi", Text(std::string("a\0b\0", 4))},
      {"Unterminated", Text("ABC")},  // the system adds the missing terminator
      {"Raw bytes", Text("AB")},      // but only to strings
  };
  for (const auto& [name, outcome] : cases) {
    SCOPED_TRACE(name);
    ExpectOutcome(Read(key, name), outcome);
  }
}

TEST_F(PrefixFiles, Files) {
  // The key with the empty name is the root of the hive, which a path of the bare hive name reads.
  // The 32-bit header keeps redirection out of this test.
  const std::string machine = kWin32 + "[] 1700000000\n\"Install Dir\"=\"C:\\\\root\\\\\"\n"
                                       "[Software\\\\Vendor] 1700000000\n"
                                       "\"Install Dir\"=\"C:\\\\machine\\\\\"\n";
  const std::string user = kHeader + "#arch=win32\n\n[Software\\\\Vendor] 1700000000\n"
                                     "\"Install Dir\"=\"C:\\\\user\\\\\"\n";
  // A marker, not file text: a row with it gets a directory of the file's name.
  const std::string kFolder = "<folder>";
  struct Case {
    const char* name;
    std::optional<std::string> system;  // nullopt: no file; kFolder: a folder in its place
    std::optional<std::string> user;
    std::string path;
    Outcome outcome;
    // Left empty, the wording is not checked.
    std::string told;  // a failure: what is said of its status, "<prefix>" for the prefix
  };
  const std::string kMissingFile = "The system cannot find the file specified.";
  // A missing file gives the same status as a missing key, kNotFound, and the text alone tells
  // them apart. A file that exists but cannot be used gives kRegistryCorrupt. The hives are
  // independent, so a broken system.reg does not stop a read of user.reg. HKEY_USERS,
  // HKEY_CLASSES_ROOT and HKEY_CURRENT_CONFIG find nothing, although both files hold
  // Software\Vendor.
  const Case cases[] = {
      {"system.reg", machine, user, "HKEY_LOCAL_MACHINE\\Software\\Vendor", Text("C:\\machine\\"),
       ""},
      {"the hive itself", machine, user, "HKEY_LOCAL_MACHINE", Text("C:\\root\\"), ""},
      {"user.reg", machine, user, "HKEY_CURRENT_USER\\Software\\Vendor", Text("C:\\user\\"), ""},
      {"no system.reg", std::nullopt, user, "HKEY_LOCAL_MACHINE\\Software\\Vendor",
       Fails(kNotFound), "<prefix>/system.reg: No such file or directory"},
      {"no user.reg", machine, std::nullopt, "HKEY_CURRENT_USER\\Software\\Vendor",
       Fails(kNotFound), "<prefix>/user.reg: No such file or directory"},
      {"not a registry file", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Vendor]\n", user,
       "HKEY_LOCAL_MACHINE\\Software\\Vendor", Fails(kRegistryCorrupt),
       "<prefix>/system.reg: not a Wine registry file."},
      {"empty file", "", user, "HKEY_LOCAL_MACHINE\\Software\\Vendor", Fails(kRegistryCorrupt),
       "<prefix>/system.reg: not a Wine registry file."},
      {"a folder", kFolder, user, "HKEY_LOCAL_MACHINE\\Software\\Vendor", Fails(kRegistryCorrupt),
       "<prefix>/system.reg: Is a directory"},
      {"user.reg beside a broken system.reg", "garbage", user,
       "HKEY_CURRENT_USER\\Software\\Vendor", Text("C:\\user\\"), ""},
      {"a key that is not there", machine, user, "HKEY_LOCAL_MACHINE\\Software\\Nobody",
       Fails(kNotFound), kMissingFile},
      {"HKEY_USERS", machine, user, "HKEY_USERS\\Software\\Vendor", Fails(kNotFound), kMissingFile},
      {"HKEY_CLASSES_ROOT", machine, user, "HKEY_CLASSES_ROOT\\Software\\Vendor", Fails(kNotFound),
       kMissingFile},
      {"HKEY_CURRENT_CONFIG", machine, user, "HKEY_CURRENT_CONFIG\\Software\\Vendor",
       Fails(kNotFound), kMissingFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each row, so that "no file" is not spoiled by one left from the row before.
    TempFolder prefix;
    const std::pair<const char*, const std::optional<std::string>*> files[] = {
        {"system.reg", &c.system}, {"user.reg", &c.user}};
    for (const auto& [file, text] : files) {
      // text points to an optional: *text tells whether there is a file at all, and **text is its
      // content. An empty content still makes a file, which the "empty file" row needs.
      if (!*text) continue;
      if (**text == kFolder) {
        fs::create_directory(prefix.path() / file);
      } else {
        WriteFile(prefix.path() / file, **text);
      }
    }
    WineRegistry access(prefix.path().string());
    Registry reader(access);
    const ReadResult result = reader.ReadStringValue(c.path, "Install Dir");
    ExpectOutcome(result, c.outcome);
    if (!c.told.empty()) {
      std::string told = c.told;
      // The marker is eight characters long. It is replaced here because the folder's real path is
      // known only at run time.
      if (told.compare(0, 8, "<prefix>") == 0) told.replace(0, 8, prefix.path().string());
      // The file that could not be read, as data, or Windows' text.
      const std::optional<ReadProblem> problem = access.FileProblem(result.status);
      // FileProblem must give nothing when the file was read and just the key is missing, even
      // though the status number is the same as for a missing file. Only then is the system's text
      // used.
      EXPECT_EQ(problem ? messages::ReadProblemText(*problem) : access.StatusText(result.status),
                told);
    }
  }
}

TEST_F(PrefixFiles, SubkeyForms) {
  // The file has one key line, so Software and Software\Vendor exist only as its parents and must
  // open all the same.
  Write("system.reg", kWin32 + "[Software\\\\Vendor\\\\Game] 1700000000\n\"v\"=\"x\"\n");
  // An empty subkey opens the hive. Backslashes that repeat or trail are ignored, but a leading
  // one is kBadPathname. A zero ends the name, so "Software\0Nope" opens Software. A part of 256
  // characters is allowed and merely not found, while 257 is kInvalidParameter. Parts are checked
  // in order: below the missing Nope, the long name is not reached and the answer is kNotFound.
  const std::pair<std::string, long> cases[] = {
      {"", kSuccess},
      {"Software", kSuccess},
      {"Software\\Vendor", kSuccess},  // a key without a line of its own
      {"SOFTWARE\\VENDOR\\GAME", kSuccess},
      {"Software\\Vendor\\Game\\", kSuccess},
      {"Software\\\\Vendor\\\\\\Game\\\\", kSuccess},
      {std::string("Software\0Nope", 13), kSuccess},
      {"Software\\Vendor\\Nope", kNotFound},
      {"Software\\Vendor\\Game\\Nope", kNotFound},
      {"Softwar", kNotFound},
      {"\\Software", kBadPathname},
      {"Software\\" + std::string(256, 'x'), kNotFound},
      {"Software\\" + std::string(257, 'x'), kInvalidParameter},
      {"Nope\\" + std::string(257, 'x'), kNotFound},
  };
  WineRegistry access(prefix());
  for (const auto& [subkey, status] : cases) {
    SCOPED_TRACE(subkey);
    // A preset that a failed open has to leave as it is.
    KeyHandle key = 12345;
    EXPECT_EQ(access.OpenKey(kLocalMachine, subkey, &key), status);
    if (status == kSuccess) {
      EXPECT_EQ(access.CloseKey(key), kSuccess);
    } else {
      EXPECT_EQ(key, 12345u) << "a failed open changed the handle";
    }
  }
}

// Checks the contract of the raw query: what it writes to type, size and buffer when it succeeds,
// and that it leaves type and size alone when it fails.
TEST_F(PrefixFiles, QueryValueHandsOverTheData) {
  // The data of Broken cannot be parsed. The value still exists and is read successfully, with
  // type kRegNone and no bytes.
  Write("system.reg", kWin32 +
                          "[K] 1700000000\n"
                          "@=\"default\"\n"
                          "\"Text\"=\"abc\"\n"
                          "\"MiXed\"=\"m\"\n"
                          "\"Number\"=dword:0000001e\n"
                          "\"Broken\"=zz\n");
  struct Case {
    std::string name;
    std::uint32_t capacity;
    long status;
    std::uint32_t type;  // on failure: left at the preset 99
    std::string data;    // the bytes written; on failure: empty
  };
  // "abc" is three units and a terminator, so 8 bytes: a capacity of 8 is just enough and 7 gives
  // kMoreData. A value name ends at its first zero, so "Text\0junk" finds Text.
  const Case cases[] = {
      {"Text", 8, kSuccess, kRegSz, "61,00,62,00,63,00,00,00"},
      {"Text", 64, kSuccess, kRegSz, "61,00,62,00,63,00,00,00"},
      {"Text", 7, kMoreData, 99, ""},
      {"text", 8, kSuccess, kRegSz, "61,00,62,00,63,00,00,00"},
      {std::string("Text\0junk", 9), 8, kSuccess, kRegSz, "61,00,62,00,63,00,00,00"},
      {"", 64, kSuccess, kRegSz, Hex(Utf16Bytes(std::string("default\0", 8)))},
      {"mixed", 64, kSuccess, kRegSz, "6d,00,00,00"},
      {"Number", 4, kSuccess, kRegDword, "1e,00,00,00"},
      {"Broken", 64, kSuccess, kRegNone, ""},
      {"Nope", 64, kNotFound, 99, ""},
  };
  WineRegistry access(prefix());
  KeyHandle key = 0;
  ASSERT_EQ(access.OpenKey(kLocalMachine, "K", &key), kSuccess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + std::to_string(c.capacity));
    // Larger than the greatest capacity in the table and filled with a known byte, so that a write
    // past the data shows up in the count below.
    std::vector<std::uint8_t> buffer(80, 0xAB);
    std::uint32_t type = 99;
    std::uint32_t size = c.capacity;
    EXPECT_EQ(access.QueryValue(key, c.name, &type, buffer.data(), &size), c.status);
    EXPECT_EQ(type, c.type);
    const std::uint32_t written = c.status == kSuccess ? size : 0;
    // In hex, n bytes make 3n - 1 characters, so 23 characters give 24 / 3 = 8 bytes, and an empty
    // string gives 1 / 3 = 0. After a failure the size must still be the capacity passed in.
    EXPECT_EQ(size, c.status == kSuccess ? (c.data.size() + 1) / 3 : c.capacity);
    EXPECT_EQ(Hex({buffer.begin(), buffer.begin() + written}), c.data);
    // With kMoreData the content of the buffer is left open. After kNotFound nothing counts as
    // written, so the whole buffer must be unchanged.
    if (c.status != kMoreData) {
      EXPECT_EQ(std::count(buffer.begin() + written, buffer.end(), 0xAB),
                static_cast<long>(buffer.size() - written))
          << "bytes behind the data changed";
    }
  }
  EXPECT_EQ(access.CloseKey(key), kSuccess);
}

// Follows two handles through their lives: numbers not handed out are refused, a closed handle is
// dead for queries and for a second close, and closing one leaves the other usable.
TEST_F(PrefixFiles, Handles) {
  Write("system.reg", kWin32 + "[A] 1\n\"v\"=\"a\"\n[B] 1\n\"v\"=\"b\"\n");
  WineRegistry access(prefix());
  EXPECT_EQ(access.CloseKey(0), kInvalidHandle);
  EXPECT_EQ(access.CloseKey(7), kInvalidHandle);
  KeyHandle a = 0;
  KeyHandle b = 0;
  ASSERT_EQ(access.OpenKey(kLocalMachine, "A", &a), kSuccess);
  ASSERT_EQ(access.OpenKey(kLocalMachine, "B", &b), kSuccess);
  EXPECT_NE(a, b);
  EXPECT_EQ(access.CloseKey(a), kSuccess);
  std::uint8_t data[8];
  std::uint32_t type = 0;
  std::uint32_t size = sizeof data;
  EXPECT_EQ(access.QueryValue(a, "v", &type, data, &size), kInvalidHandle);
  EXPECT_EQ(access.CloseKey(a), kInvalidHandle);
  // size can be used again without a reset, since the failed query on the closed handle leaves it
  // at 8. The value "b" with its terminator needs 4 bytes.
  EXPECT_EQ(access.QueryValue(b, "v", &type, data, &size), kSuccess);
  // The low byte of the first UTF-16 unit, which is the letter itself.
  EXPECT_EQ(data[0], 'b');
  EXPECT_EQ(access.CloseKey(b), kSuccess);
}

// Pins down when files are read: not at construction but at the first open in a hive, and then not
// again by the same object. That a file was missing is remembered as well.
TEST_F(PrefixFiles, EachFileIsReadOnceAtTheFirstOpen) {
  WineRegistry access(prefix());  // nothing to read yet
  Registry reader(access);
  const std::string path = "HKEY_LOCAL_MACHINE\\Software\\Vendor";
  // Written after the object was made and still found, so the constructor cannot have read it.
  Write("system.reg", kWin32 + "[Software\\\\Vendor] 1\n\"v\"=\"first\"\n");
  ExpectOutcome(reader.ReadStringValue(path, "v"), Text("first"));
  Write("system.reg", kWin32 + "[Software\\\\Vendor] 1\n\"v\"=\"second\"\n");
  ExpectOutcome(reader.ReadStringValue(path, "v"), Text("first"));
  ExpectOutcome(Read(path, "v"), Text("second"));  // a new object reads the file again

  // This first open in the user's hive finds no file. The user.reg written next must therefore
  // stay unseen by this object.
  ExpectOutcome(reader.ReadStringValue("HKEY_CURRENT_USER\\Software", "v"), Fails(kNotFound));
  Write("user.reg", kWin32 + "[Software] 1\n\"v\"=\"late\"\n");
  ExpectOutcome(reader.ReadStringValue("HKEY_CURRENT_USER\\Software", "v"), Fails(kNotFound));
}

// The wineserver compares names through the lowercase table in Wine's
// l_intl.nls; FoldCase must lower every letter of the BMP the same way.
TEST(WineNameFolding, MatchesWinesCaseTable) {
  std::string nls;
  for (const char* dir : {"/usr/share/wine/nls", "/usr/local/share/wine/nls", "/usr/lib/wine/nls",
                          "/opt/wine-stable/share/wine/nls"}) {
    // An empty result counts as not found here, and the next folder is tried.
    nls = ReadFile(fs::path(dir) / "l_intl.nls");
    if (!nls.empty()) break;
  }
  if (nls.size() < 8) GTEST_SKIP() << "Wine's l_intl.nls is not installed";
  // Reads the file as 16-bit words, low byte first. An index past the end gives 0, so a short file
  // leads to wrong letters and a failed comparison instead of a read outside the string.
  const auto word = [&](size_t index) -> unsigned {
    if (2 * index + 1 >= nls.size()) return 0;
    return static_cast<unsigned>(static_cast<unsigned char>(nls[2 * index])) |
           (static_cast<unsigned>(static_cast<unsigned char>(nls[2 * index + 1])) << 8);
  };
  // As the wineserver loads it (server/unicode.c): skip the header and the
  // uppercase table; the lowercase table is a three-level table of deltas.
  size_t offset = word(0);
  offset += word(offset);
  // The first word of the lowercase part is stepped over; the offsets inside the table count from
  // here.
  const size_t table = offset + 1;
  // The high byte of the letter, its next four bits and its last four bits select one entry in
  // turn. For U+041C these are 4, 1 and C, and a delta of 0x20 gives U+043C. The cast keeps 16
  // bits, so a delta can also lower the code: adding 0xFFFF subtracts one.
  const auto lower = [&](unsigned c) -> char16_t {
    const unsigned block = word(table + word(table + (c >> 8)) + ((c >> 4) & 0xF));
    const unsigned delta = word(table + block + (c & 0xF));
    return static_cast<char16_t>(c + delta);
  };
  int mismatches = 0;
  for (unsigned c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // not text on their own
    // FoldCase works on UTF-8, so both the letter and Wine's answer are converted before they are
    // compared.
    const std::string letter = Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c)));
    const std::string expected = Utf16ToUtf8(std::u16string(1, lower(c)));
    // The count goes up only when the two differ, and only the first five are printed. The total
    // is checked at the end, so a wrong table does not flood the log with thousands of lines.
    if (FoldCase(letter) != expected && ++mismatches <= 5) {
      ADD_FAILURE() << std::hex << "U+" << c << " folds to " << FoldCase(letter) << ", Wine: U+"
                    << static_cast<unsigned>(lower(c));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace veltrask::registry
