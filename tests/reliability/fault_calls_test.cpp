// The Linux build on the real disk while the system fails it: a flush, a
// folder's listing, a stat, a link or a write that fails (fault_calls.h) is
// told as what failed, and the original is not replaced while its backup may
// not be on the disk.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "apply/apply_road.h"
#include "apply/apply_road.h"
#include "messages/closing.h"
#include "base/system_posix.h"
#include "cli/command_line.h"
#include "cli/read_commands.h"
#include "game/game.h"
#include "tests/reliability/fault_calls.h"
#include "tests/support/temp_game.h"

namespace veltrask::testing {
namespace {

using game::kActiveSceneFile;
using files::FsError;
using Files = std::map<std::string, std::string>;

// The swap with entry `selected` chosen, and its closing message.
std::string Swap(TempGame& game, int selected) {
  swap::Selection selection{};
  if (selected >= 0) selection[static_cast<size_t>(selected)] = true;
  const swap::SwapReport report = apply::RunSwap(game.platforms_dir(), selection, game.fs());
  return messages::ClosingMessage(report, game.platforms_dir());
}

// Every file of the folder as the scenes and their backups would hold it.
Files BackedUp(const Files& changes = {}) {
  Files files;
  for (const game::SceneEntry& e : game::kScenes) {
    files[e.scene_file] = SceneBytes(e.scene_file);
    files[e.backup_file] = SceneBytes(e.scene_file);
  }
  for (const auto& [name, bytes] : changes) files[name] = bytes;
  return files;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kEio = std::strerror(EIO);

// A failed flush of a copy's data or of the folder after its name was made:
// told, and PlatformCrib.BIN not replaced while its own backup may not be on
// the disk. The folder is "Platforms" on the disk; an unnamed copy's
// descriptor reads " (deleted)".
TEST(InjectedFaults, EveryFlushIsChecked) {
  const std::string kFolder = "/Platforms";
  struct Case {
    const char* name;
    InjectedFault fault;
    int selected;
    Files after;  // the folder's files afterwards
    std::vector<std::string> told;
  };
  const std::string crib_kept_back =
      "PlatformCrib.BIN was left as it is: its backup (b_PlatformCrib.BIN) may not be on the "
      "disk yet.";
  const Case cases[] = {
      {"the folder's flush after the original's backup", {Call::kFsync, kFolder, EIO, 0, 1}, 1,
       BackedUp({{kActiveSceneFile, SceneBytes(kActiveSceneFile)}}),
       {"b_PlatformCrib.BIN was written, but it could not be flushed to disk (" + kEio + ")",
        crib_kept_back, "The selected menu background was not installed."}},
      {"the folder's flush after another backup", {Call::kFsync, kFolder, EIO, 1, 1}, 2,
       BackedUp({{kActiveSceneFile, SceneBytes("CAREER_SAFEHOUSE.BIN")}}),
       {"b_CAR_LOT.BIN was written, but it could not be flushed to disk (" + kEio + ")",
        "The selected menu background was installed."}},
      {"the folder's flush after the install", {Call::kFsync, kFolder, EIO, 6, 1}, 2,
       BackedUp({{kActiveSceneFile, SceneBytes("CAREER_SAFEHOUSE.BIN")}}),
       {"PlatformCrib.BIN was written, but it could not be flushed to disk (" + kEio + ")",
        "The selected menu background was installed."}},
      {"the data's flush of the original's backup", {Call::kFsync, " (deleted)", EIO, 0, 1}, 1,
       [] {
         Files files = BackedUp();
         files.erase("b_PlatformCrib.BIN");
         return files;
       }(),
       {"Could not back up PlatformCrib.BIN as b_PlatformCrib.BIN: " + kEio,
        "PlatformCrib.BIN has no backup (b_PlatformCrib.BIN), so it was left as it is."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.WriteScenes();
    std::string message;
    {
      const ScopedFaults faults({c.fault});
      message = Swap(game, c.selected);
      EXPECT_EQ(faults.failed(), 1);
    }
    EXPECT_EQ(game.Snapshot(), c.after);
    EXPECT_NE(message, messages::kDoneMessage);
    for (const std::string& part : c.told) EXPECT_TRUE(Has(message, part)) << message;
  }
}

// A listing of the folder that fails part way, or a stat that fails, is an
// error, never "no such file": a backup named in another case is not made a
// second time from the installed scene, a scene file named in another case is
// not passed over as absent, and what failed is told.
TEST(InjectedFaults, AFailedListingOrStatIsNoAbsence) {
  struct Case {
    const char* name;
    InjectedFault fault;
    Files renamed;  // files given another case on the disk: from, to
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"the original's backup in another case, the listing failing",
       {Call::kReaddir, "/Platforms", EIO},
       {{"b_PlatformCrib.BIN", "B_PLATFORMCRIB.BIN"}},
       {"Could not back up PlatformCrib.BIN as b_PlatformCrib.BIN: " + kEio,
        "PlatformCrib.BIN was left as it is: whether its backup (b_PlatformCrib.BIN) is there "
        "could not be told."}},
      {"a scene file in another case, the listing failing",
       {Call::kReaddir, "/Platforms", EIO},
       {{"CAR_LOT.BIN", "car_lot.bin"}, {"b_CAR_LOT.BIN", ""}},
       {"Could not back up CAR_LOT.BIN as b_CAR_LOT.BIN: " + kEio}},
      {"the stat of the original's backup failing",
       {Call::kLstat, "/b_PlatformCrib.BIN", EIO},
       {},
       {"Could not back up PlatformCrib.BIN as b_PlatformCrib.BIN: " + kEio,
        "PlatformCrib.BIN was left as it is: whether its backup (b_PlatformCrib.BIN) is there "
        "could not be told."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game;
    game.WriteScenes();
    // A later run: every backup there, Car Lot installed.
    for (const game::SceneEntry& e : game::kScenes) game.Write(e.backup_file, SceneBytes(e.scene_file));
    game.Write(kActiveSceneFile, SceneBytes("CAR_LOT.BIN"));
    for (const auto& [from, to] : c.renamed) {
      const std::optional<std::string> bytes = game.Read(from);
      game.Remove(from);
      if (!to.empty()) game.Write(to, *bytes);
    }
    const Files before = game.Snapshot();
    std::string message, status;
    {
      const ScopedFaults faults({c.fault});
      message = Swap(game, 0);  // the original back
      cli::StatusLines(game.platforms_dir(), game.fs(), &status);
      EXPECT_GT(faults.failed(), 0);
    }
    EXPECT_EQ(game.Snapshot(), before) << "nothing is written on a guess";
    for (const std::string& part : c.told) EXPECT_TRUE(Has(message, part)) << message;
    EXPECT_FALSE(Has(message, std::strerror(ENOENT))) << message;
    EXPECT_FALSE(Has(message, "has no backup")) << message;
    EXPECT_TRUE(Has(status, kEio)) << status;
  }
}

// A link that the system refuses with EEXIST while nothing is there is told
// as what it is, not as a backup missing at the install; a link that another
// file system cannot make (EXDEV) keeps the original by a copy.
TEST(InjectedFaults, LinksRefused) {
  {
    SCOPED_TRACE("EEXIST at a backup's link, nothing there");
    TempGame game;
    game.WriteScenes();
    std::string message;
    {
      const ScopedFaults faults({{Call::kLink, "/b_CAR_LOT.BIN", EEXIST}});
      message = Swap(game, 1);
    }
    EXPECT_FALSE(game.Read("b_CAR_LOT.BIN"));
    EXPECT_EQ(game.Read(kActiveSceneFile), SceneBytes(kActiveSceneFile));
    EXPECT_TRUE(Has(message, "Could not back up CAR_LOT.BIN as b_CAR_LOT.BIN: " +
                                 std::string(std::strerror(EEXIST))))
        << message;
    EXPECT_TRUE(Has(message, "it has no backup (b_CAR_LOT.BIN) to install from")) << message;
    EXPECT_FALSE(Has(message, std::strerror(ENOENT))) << message;
  }
  {
    SCOPED_TRACE("EXDEV at the kept copy's link: copied");
    TempGame game;
    game.WriteScenes();
    for (const game::SceneEntry& e : game::kScenes) game.Write(e.backup_file, SceneBytes(e.scene_file));
    game.Write(kActiveSceneFile, "a patched original");
    std::string message;
    {
      const ScopedFaults faults({{Call::kLink, "/PlatformCrib.kept-1.BIN", EXDEV, 0, 1}});
      message = Swap(game, 2);
      EXPECT_EQ(faults.failed(), 1);
    }
    EXPECT_EQ(game.Read("PlatformCrib.kept-1.BIN"), "a patched original");
    EXPECT_EQ(game.Read(kActiveSceneFile), SceneBytes("CAREER_SAFEHOUSE.BIN"));
    EXPECT_TRUE(Has(message, "kept as\n" + game.platforms_dir() + "PlatformCrib.kept-1.BIN"))
        << message;
  }
}

// The command line's output: a write cut short by a signal goes on where it
// stopped, a write that fails is told.
TEST(InjectedFaults, OutputWrites) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string fd = "fd:" + std::to_string(pipe_fds[1]);
  {
    const ScopedFaults faults({{Call::kWrite, fd, EINTR, 0, 2}});
    EXPECT_EQ(WriteAll(pipe_fds[1], "Operations done.\n"), 0);
    EXPECT_EQ(faults.failed(), 2);
  }
  {
    const ScopedFaults faults({{Call::kWrite, fd, EIO}});
    EXPECT_EQ(WriteAll(pipe_fds[1], "more"), EIO);
  }
  close(pipe_fds[1]);
  char buffer[64] = {};
  EXPECT_EQ(read(pipe_fds[0], buffer, sizeof buffer - 1), 17);
  EXPECT_STREQ(buffer, "Operations done.\n");
  close(pipe_fds[0]);
}

}  // namespace
}  // namespace veltrask::testing
