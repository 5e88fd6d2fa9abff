#include "ui/dialog_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace veltrask::ui {
namespace {

// A piece's width is its count of characters (a UTF-8 character counts once).
int Characters(std::string_view piece) {
  int n = 0;
  for (char c : piece) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(BreakLongRuns, BreaksPathsAfterSeparatorsWhereTheyAreTooWide) {
  struct Case {
    const char* name;
    std::string text;
    int max;
    std::string broken;
  };
  const Case cases[] = {
      {"fits", "Could not copy C:\\Games\\NFS\\", 20, "Could not copy C:\\Games\\NFS\\"},
      {"a long path, after its last separator that fits",
       "In C:\\Games\\Need for Speed\\FRONTEND\\PLATFORMS\\ now", 16,
       "In C:\\Games\\Need for Speed\\FRONTEND\\|PLATFORMS\\ now"},
      {"several pieces", "/home/deck/.local/share/Steam/steamapps/compatdata/", 20,
       "/home/deck/.local/|share/Steam/|steamapps/|compatdata/"},
      {"a name wider than the line is cut where it fits", "C:\\abcdefghijkl\\x", 6,
       "C:\\|abcdef|ghijkl|\\x"},
      {"line breaks and blanks stay", "a\n\n/aaaa/bbbb/cccc\tx", 10, "a\n\n/aaaa/|bbbb/cccc\tx"},
      {"whole UTF-8 characters", "/\xc3\xa9\xc3\xa9\xc3\xa9/\xc3\xa9\xc3\xa9\xc3\xa9", 5,
       "/\xc3\xa9\xc3\xa9\xc3\xa9/|\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"nothing fits: one character a piece", "abc", 0, "a|b|c"},
      {"empty", "", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BreakLongRuns(c.text, c.max, Characters, "|"), c.broken);
  }
}

TEST(BreakAfterSeparators, MarksEachSeparatorInsideARun) {
  EXPECT_EQ(BreakAfterSeparators("Lutris, nfs: ~/Games/nfs/drive_c/ ok\\", "|"),
            "Lutris, nfs: ~/|Games/|nfs/|drive_c/ ok\\");
  EXPECT_EQ(BreakAfterSeparators("C:\\A\\B", "|"), "C:\\|A\\|B");
}

TEST(PickerStartFolder, OpensAtTheNearestFolderThatExists) {
  const std::set<std::string> folders = {"C:\\", "C:\\Games", "/", "/home/u", "/home/u/Games"};
  const auto exists = [&](const std::string& f) { return folders.count(f) > 0; };
  struct Case {
    std::string start, opens;
  };
  const Case cases[] = {
      {"C:\\Games", "C:\\Games"},
      {"C:\\Games\\NFS\\FRONTEND\\", "C:\\Games"},
      {"C:\\Other\\NFS", "C:\\"},
      {"D:\\Games\\NFS", "fallback"},  // no such drive
      {"/home/u/Games/nfs/drive_c", "/home/u/Games"},
      {"/home/u/", "/home/u"},
      {"/media/sd/Games", "/"},
      {"Games", "fallback"},
      {"", "fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(PickerStartFolder(c.start, exists, "fallback"), c.opens);
  }
}

}  // namespace
}  // namespace veltrask::ui
