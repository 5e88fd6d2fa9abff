// The quick look into a prefix's system.reg, checked against what WineRegistry
// finds: the text as a whole, fed in small pieces (every piece boundary falls
// somewhere else in a line), and the file as the locator reads it.
#include "registry/game_key_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "locate/places_wine.h"
#include "registry/registry.h"
#include "registry/registry_wine.h"
#include "tests/support/fake_registry.h"
#include "tests/support/temp_folder.h"

namespace veltrask::registry {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

const std::string kRegHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
const std::string kGame32 = "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted]"
                            " 1700000000\n\"Install Dir\"=\"C:\\\\Games\\\\NFS\\\\\"\n";

// A prefix's folder of its own, removed again when the test ends.
class FakePrefix {
 public:
  std::string home() const { return root_.path().native(); }
  std::string Path(const std::string& rel) const { return (root_.path() / rel).native(); }
  void File(const std::string& rel, const std::string& text) const { WriteFile(Path(rel), text); }

 private:
  TempFolder root_;
};

// The answer, checked to be the same whichever way the text reaches the scan.
bool MayName(const std::string& system_reg) {
  const bool from_file = locate::SystemRegMayNameGameKey(system_reg);
  std::error_code ec;
  if (!fs::is_regular_file(system_reg, ec)) return from_file;
  const std::string text = ReadFile(system_reg);
  EXPECT_EQ(TextMayNameGameKey(text), from_file);
  for (const size_t piece : {size_t{1}, size_t{7}}) {
    if (text.size() > 200000 && piece == 1) continue;  // long enough the other way
    GameKeyScan scan;
    for (size_t at = 0; at < text.size(); at += piece) scan.Feed(std::string_view(text).substr(at, piece));
    EXPECT_EQ(scan.Finish(), from_file) << "in pieces of " << piece;
  }
  return from_file;
}

const std::string kWin32Header = kRegHeader + "#arch=win32\n\n";
const std::string kWin64Header = kRegHeader + "#arch=win64\n\n";
// A 64-bit prefix has keys in Wow6432Node from the start.
const std::string kWin64Keys = kWin64Header + "[Software\\\\Wow6432Node\\\\Wine] 1700000000\n\"A\"=\"b\"\n";

// A key that Wine made a symbolic link, as Wine writes it.
std::string LinkKey(const std::string& key, const std::string& target) {
  std::string hex;
  char cell[8];
  for (char c : target) {
    std::snprintf(cell, sizeof cell, "%02x,00,", static_cast<unsigned char>(c));
    hex += cell;
  }
  hex.pop_back();
  return "[" + key + "] 1700000000\n#link\n\"SymbolicLinkValue\"=hex(6):" + hex + "\n";
}

// Whether WineRegistry finds the key in the 32-bit view.
bool WineRegistryFinds(const std::string& prefix) {
  WineRegistry access(prefix);
  KeyHandle key = 0;
  if (access.OpenKey(kLocalMachine, testing::kGameSubkey, &key) !=
      kSuccess) {
    return false;
  }
  access.CloseKey(key);
  return true;
}

// Yes wherever WineRegistry finds the key (in either view), no where the file
// names no key of that name.
TEST(GameKeyScan, NeverNoWhereTheRegistryHasTheKey) {
  const std::string value = " 1700000000\n\"Install Dir\"=\"C:\\\\X\\\\\"\n";
  struct Case {
    const char* name;
    std::string text;  // "<folder>": a folder in the file's place
    bool may;
    bool found;  // by WineRegistry, in the 32-bit view
  };
  const Case cases[] = {
      {"32-bit prefix", kWin32Header + "[Software\\\\EA GAMES\\\\Need for Speed Most Wanted]" + value,
       true, true},
      {"64-bit prefix, 32-bit view", kWin64Header + kGame32, true, true},
      {"64-bit prefix, 64-bit view only",
       kWin64Keys + "[Software\\\\EA GAMES\\\\Need for Speed Most Wanted]" + value, true, false},
      {"other letter case",
       kWin64Header + "[software\\\\wow6432node\\\\ea games\\\\NEED FOR SPEED MOST WANTED]" + value,
       true, true},
      {"letters escaped",
       kWin32Header + "  [Software\\\\EA GAMES\\\\\\x004eeed f\\o\\162 \\x53peed Most Wante\\x64]" +
           value,
       true, true},
      {"bytes that are not UTF-8 inside the name, which the loader drops",
       kWin32Header + "[Software\\\\EA GAMES\\\\Need for Speed Most \xc6\xc6Wanted]" + value, true,
       true},
      {"CRLF",
       "WINE REGISTRY Version 2\r\n#arch=win32\r\n"
       "[Software\\\\EA GAMES\\\\Need for Speed Most Wanted] 1\r\n\"Install Dir\"=\"C:\\\\\"\r\n",
       true, true},
      {"through a link",
       kWin64Header +
           LinkKey("Software\\\\Wow6432Node\\\\EA GAMES", "\\Registry\\Machine\\Software\\Vendor Keys") +
           "[Software\\\\Vendor Keys\\\\Need for Speed Most Wanted]" + value,
       true, true},
      {"another game",
       kWin64Header + "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Carbon]" + value, false,
       false},
      {"the name in values and comments only",
       kWin64Header + "[Software\\\\Vendor]" + value +
           "\"Need for Speed Most Wanted\"=\"x\"\n"
           "@=\"[Software\\\\EA GAMES\\\\Need for Speed Most Wanted]\"\n"
           ";[Software\\\\EA GAMES\\\\Need for Speed Most Wanted]\n",
       false, false},
      {"a NUL in the name",
       kWin32Header + "[Software\\\\EA GAMES\\\\Need for Speed" + '\0' + " Most Wanted]" + value,
       false, false},
      {"the escape of a letter outside ASCII",  // \x takes up to four hex digits
       kWin32Header + "[Software\\\\EA GAMES\\\\Need for Speed Most Wante\\x10d]" + value, false,
       false},
      {"not a registry file",
       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\EA GAMES\\Need for Speed Most Wanted]\n", false,
       false},
      {"an empty file", "", false, false},
      {"a folder", "<folder>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePrefix prefix;
    if (c.text == "<folder>") {
      fs::create_directories(prefix.Path("system.reg"));
    } else {
      prefix.File("system.reg", c.text);
    }
    EXPECT_EQ(MayName(prefix.Path("system.reg")), c.may);
    EXPECT_EQ(WineRegistryFinds(prefix.home()), c.found);
  }
  FakePrefix empty;
  EXPECT_FALSE(MayName(empty.Path("system.reg")));
}

// The file is read in parts; the key's line may sit anywhere in it, and be long.
TEST(GameKeyScan, KeyLinesAnywhereInALargeFile) {
  const std::string key = "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted]\n";
  FakePrefix prefix;
  for (size_t before : {size_t{0}, size_t{65500}, size_t{262100}, size_t{262130}, size_t{1048570},
                        size_t{3000000}}) {
    for (size_t long_line : {size_t{0}, size_t{700000}}) {
      SCOPED_TRACE(std::to_string(before) + " bytes before, a line of " + std::to_string(long_line));
      std::string text = kWin64Keys;
      while (text.size() < before) text += ";" + std::string(std::min<size_t>(before - text.size(), 99), '-') + "\n";
      text += long_line == 0 ? key : "[Software\\\\" + std::string(long_line, 'x') + "\\\\" + key.substr(1);
      prefix.File("system.reg", text);
      EXPECT_TRUE(MayName(prefix.Path("system.reg")));
      prefix.File("system.reg", text.substr(0, text.size() - 8));  // the name cut short
      EXPECT_FALSE(MayName(prefix.Path("system.reg")));
    }
  }
}

}  // namespace
}  // namespace veltrask::registry
