#include "base/path.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrask {
namespace {

// The names of a path, with either separator, a root kept as it is.
TEST(PathText, NamesAndFoldersOfAPath) {
  struct Case {
    std::string path, trimmed, last, parent;
  };
  const Case cases[] = {
      {"C:\\Games\\NFS\\", "C:\\Games\\NFS", "NFS", "C:\\Games\\"},
      {"C:\\Games/NFS//", "C:\\Games/NFS", "NFS", "C:\\Games/"},
      {"C:\\Games", "C:\\Games", "Games", "C:\\"},
      {"C:\\", "C:\\", "", ""},
      {"/home/p/NFS/", "/home/p/NFS", "NFS", "/home/p/"},
      {"/home", "/home", "home", "/"},
      {"/", "/", "", ""},
      {"\\\\server\\share\\", "\\\\server\\share", "share", "\\\\server\\"},
      {"NFS", "NFS", "NFS", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithoutTrailingSeparators(c.path), c.trimmed);
    EXPECT_EQ(LastName(c.path), c.last);
    EXPECT_EQ(ParentFolder(c.path), c.parent);
  }
  EXPECT_TRUE(SameFolderText("C:\\a\\", "C:\\a"));
  EXPECT_FALSE(SameFolderText("C:\\a\\", "C:\\b"));
  EXPECT_EQ(JoinPath("C:\\a", "b", '\\'), "C:\\a\\b");
  EXPECT_EQ(JoinPath("/a/", "b", '/'), "/a/b");
  EXPECT_EQ(JoinPath("", "b", '/'), "b");
}

// Only a drive path and a UNC path are full Windows paths: any other would be
// taken from a current folder.
TEST(PathText, FullWindowsPaths) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {
      {"C:\\Games", true}, {"c:/Games", true}, {"\\\\server\\share", true},
      {"C:Games", false},    {"C:", false},      {"\\Games", false},
      {"\\\\\\x", false},    {"Games\\NFS", false}, {"1:\\x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsAbsoluteWindowsPath(c.path), c.absolute);
  }
}

// The dialogs' texts name a folder below the home with "~"; only a path that
// starts there, and only whole names of it.
TEST(TildeInText, ShowsTheHomeAsTilde) {
  struct TildeCase {
    const char* name;
    std::string text, home, shown;
  };
  const TildeCase cases[] = {
      {"a line, after a blank, after '(' and '\"'",
       "/home/p/.wine\nin the Wine prefix /home/p/a (in /home/p/b) \"/home/p/c\"", "/home/p",
       "~/.wine\nin the Wine prefix ~/a (in ~/b) \"~/c\""},
      {"the home itself", "The folder /home/p is", "/home/p", "The folder ~ is"},
      {"a home given with a final slash", "/home/p/Games", "/home/p/", "~/Games"},
      {"not another user's home", "/home/pat/x /home/p2", "/home/p", "/home/pat/x /home/p2"},
      {"not inside a path", "/mnt/home/p/x C:\\home/p", "/home/p", "/mnt/home/p/x C:\\home/p"},
      {"no home: as it is", "/home/p/x", "", "/home/p/x"},
      {"the root as home: as it is", "/x", "/", "/x"},
  };
  for (const TildeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TildeInText(c.text, c.home), c.shown);
  }
}

}  // namespace
}  // namespace veltrask
