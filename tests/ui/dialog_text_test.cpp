/*
 * Tables of cases pin down how the dialogs' long paths are broken, marked and shortened, and which
 * folder a picker opens at. The three text functions take their measuring function as an argument,
 * so the tests pass Characters and the expected widths can be counted by hand, without a font. A
 * visible "|" or "*" is passed as the break mark or the ellipsis, which makes its position
 * readable in the expected strings. The folder test likewise passes in its own answer to whether a
 * folder exists, so it needs no disk.
 */
#include "ui/dialog_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace veltrask::ui {
namespace {

// A piece's width is its count of characters (a UTF-8 character counts once).
int Characters(std::string_view piece) {
  int n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: "\xc3\xa9" adds 1, not 2.
  for (char c : piece) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(BreakLongRuns, BreaksPathsAfterSeparatorsWhereTheyAreTooWide) {
  struct Case {
    const char* name;
    std::string text;
    // The widest piece allowed, inclusive. With 20, "/home/deck/.local/" is 18 wide and "share/"
    // would make 24, so the break comes before "share/". At 0 a piece still takes one character.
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

TEST(BreakAfterSeparators, MarksEachSeparatorInsideAWideRun) {
  struct Case {
    const char* name;
    std::string text;
    // A run must be wider than this to be marked: "(~/.wine)," is exactly 10 wide and stays whole
    // at 10. A separator that ends its run gets no mark.
    int min;
    std::string marked;
  };
  const Case cases[] = {
      {"every separator of a wide run", "Lutris, nfs: ~/Games/nfs/drive_c/ ok\\", 5,
       "Lutris, nfs: ~/|Games/|nfs/|drive_c/ ok\\"},
      {"Windows separators", "C:\\A\\B", 5, "C:\\|A\\|B"},
      {"a short path stays whole", "the Wine prefix (~/.wine), winetricks", 10,
       "the Wine prefix (~/.wine), winetricks"},
      {"only the wide run of a text", "(~/.wine) /home/p/Games/x", 10,
       "(~/.wine) /|home/|p/|Games/|x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BreakAfterSeparators(c.text, "|", c.min, Characters), c.marked);
  }
}

// The chooser's lines as a list narrower than they are shows them: the
// launcher and the game, then the folder's start and its last part.
TEST(ShortenInMiddle, KeepsTheStartAndTheFoldersLastPart) {
  struct Case {
    const char* name;
    // Launcher and folder, shown joined by ": "; an empty launcher drops the joint too.
    messages::ChoiceLine line;
    int max;
    std::string shown;
  };
  // Shared by four cases whose falling widths take away first the folder's middle, then its start,
  // then part of its last name, then the launcher's end. At 31, "Bottles, NFS: " (14), "*" (1) and
  // "/Need for Speed" (15) make 30.
  const messages::ChoiceLine bottles = {
      "Bottles, NFS", "~/.local/share/bottles/bottles/NFS/drive_c/Games/Need for Speed"};
  const Case cases[] = {
      {"fits", {"Lutris, nfs", "~/Games/nfs"}, 24, "Lutris, nfs: ~/Games/nfs"},
      {"the first names that fit, then the last ones", bottles, 60,
       "Bottles, NFS: ~/.local/share/bottles/*/Games/Need for Speed"},
      {"more of the end where the start's next name does not fit",
       {"Lutris, nfs", "/a/very-long-first-folder-name/x/y/z/Need for Speed"}, 40,
       "Lutris, nfs: /a/*/x/y/z/Need for Speed"},
      {"the last part alone", bottles, 31, "Bottles, NFS: */Need for Speed"},
      {"a trailing separator stays with the last part",
       {"Steam", "C:\\Program Files\\EA GAMES\\Need for Speed\\"}, 42,
       "Steam: C:\\Program Files\\*\\Need for Speed\\"},
      {"too narrow for the last part: its end", bottles, 22, "Bottles, NFS: *r Speed"},
      {"too narrow for the start: the start cut", bottles, 8, "Bottles*"},
      {"no launcher: the folder's start and end", {"", "/home/p/Games/a/b/c/NFS"}, 16,
       "/home/p/*/c/NFS"},
      {"whole UTF-8 characters",
       {"L", "/\xc3\xa9t\xc3\xa9/\xc3\xa9t\xc3\xa9/x/\xc3\xa9t\xc3\xa9\xc3\xa9"}, 7,
       "L: *t\xc3\xa9\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = ShortenInMiddle(c.line, c.max, Characters, "*");
    EXPECT_EQ(shown, c.shown);
    // The ellipsis counts towards the width. This also catches an expected string in the table
    // that is itself too wide.
    EXPECT_LE(Characters(shown), c.max);
  }
}

TEST(PickerStartFolder, OpensAtTheNearestFolderThatExists) {
  // Matching is by exact spelling: only the roots end in a separator, so "/home/u/" is found only
  // once its trailing one is dropped, while "C:\\" must keep its own.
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
