// The names of temporary copies, and which names a killed run left.
#include "files/temp_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrask::files {
namespace {

const std::vector<std::string> kDestinations = {"b_PlatformCrib.BIN", "b_CAR_LOT.BIN",
                                                "b_NextGenSky.BIN", "PlatformCrib.BIN"};

// What a killed run leaves is "<destination>.veltrask-<n>.tmp"; nothing else in
// the folder may go, however close its name. Linux tells the ending's case
// apart, Windows does not.
TEST(TempCopy, TellsLeftoversByName) {
  struct Case {
    const char* name;
    bool on_linux;    // NameCase::kSuffixExact
    bool on_windows;  // NameCase::kIgnored
  };
  const Case cases[] = {
      {"PlatformCrib.BIN.veltrask-1.tmp", true, true},
      {"b_CAR_LOT.BIN.veltrask-12.tmp", true, true},
      {"b_PlatformCrib.BIN.veltrask-0007.tmp", true, true},
      {"platformcrib.bin.veltrask-3.tmp", true, true},  // the name on disk may differ in case
      {"B_NEXTGENSKY.BIN.veltrask-999999999999999999999.tmp", true, true},
      {"PLATFORMCRIB.BIN.VELTRASK-3.TMP", false, true},
      {"PlatformCrib.BIN.veltrask-1.TMP", false, true},
      {"PlatformCrib.BIN.VELTRASK-1.tmp", false, true},
      {"PlatformCrib.BIN", false, false},
      {"b_CAR_LOT.BIN", false, false},
      {"CAR_LOT.BIN.veltrask-1.tmp", false, false},  // scene files are never a destination
      {"Other.BIN.veltrask-1.tmp", false, false},
      {".veltrask-1.tmp", false, false},
      {"PlatformCrib.BIN.veltrask-.tmp", false, false},
      {"PlatformCrib.BIN.veltrask-1a.tmp", false, false},
      {"PlatformCrib.BIN.veltrask--1.tmp", false, false},
      {"PlatformCrib.BIN.veltrask-1.tmp.bak", false, false},
      {"PlatformCrib.BIN.veltrask-1.tmp.veltrask-2.tmp", false, false},
      {"xPlatformCrib.BIN.veltrask-1.tmp", false, false},
      {"PlatformCrib.BIN.veltrask-1 .tmp", false, false},
      {"PlatformCrib.BIN\xff.veltrask-1.tmp", false, false},  // not UTF-8
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsLeftoverCopy(c.name, kDestinations, NameCase::kSuffixExact), c.on_linux);
    EXPECT_EQ(IsLeftoverCopy(c.name, kDestinations, NameCase::kIgnored), c.on_windows);
  }
}

// Every name CopyFile may take is one that a later run removes.
TEST(TempCopy, TheNamesGivenAreTheNamesRemoved) {
  struct Case {
    std::string destination;
    int n;
    std::string expected;
  };
  const Case cases[] = {
      {"PlatformCrib.BIN", 1, "PlatformCrib.BIN.veltrask-1.tmp"},
      {"b_CAR_LOT.BIN", 12, "b_CAR_LOT.BIN.veltrask-12.tmp"},
      {"b_NextGenSky.BIN", kMaxTempAttempts, "b_NextGenSky.BIN.veltrask-1000.tmp"},
      {"C:\\Games\\X\\PlatformCrib.BIN", 2, "C:\\Games\\X\\PlatformCrib.BIN.veltrask-2.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TempCopyName(c.destination, c.n), c.expected);
    const std::string name = c.expected.substr(c.expected.rfind('\\') + 1);
    for (const NameCase name_case : {NameCase::kSuffixExact, NameCase::kIgnored}) {
      EXPECT_TRUE(IsLeftoverCopy(name, kDestinations, name_case));
    }
  }
}

}  // namespace
}  // namespace veltrask::files
