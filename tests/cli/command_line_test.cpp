/*
 * Runs the command line from its arguments to its effects: ParseCommandLine reads them, RunCommand
 * carries out what was understood, and a FakePlatform supplies a game folder on the real disk, a
 * fake registry and a file system that records its calls. The tests then judge standard output,
 * standard error, the exit status, the files in the folder and the recorded calls. Tables that run
 * commands build a fresh platform for a case, so that one swap cannot colour the next.
 * StatusOnFixtures instead carries one folder through successive states, so its blocks depend on
 * their order. The last test leaves commands aside and calls the real file system directly.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/parse.h"
#include "cli/read_commands.h"
#include "messages/road.h"
#include "base/version.h"
#include "swap/scene_swap.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_fs.h"
#include "tests/support/temp_game.h"

namespace veltrask::cli {
namespace {

using game::kActiveSceneFile;
using game::kSceneCount;
using game::kScenes;
using locate::LocatorSources;
using locate::RegistryViews;
using files::FsError;
using testing::FakeRegistry;
using testing::RecordingFs;
using testing::SceneBytes;
using testing::TempGame;

constexpr registry::RootKey kHklm = registry::kLocalMachine;
const std::string& kGameKey = testing::kGameSubkey;

// A game on the real disk, named by the registry, on the platform's real file
// system seen through a recorder, found by the game locator.
class FakePlatform : public CommandPlatform {
 public:
  // The recorder is handed to the places as their fallback files, so looks that fall through to it
  // land in the same list of calls as the run's own work on the folder.
  FakePlatform() : recorder(game.fs(), game.platforms_dir()) {
    game.WriteScenes();
    registry.AddKey(kHklm, kGameKey);
    registry.Set(kHklm, kGameKey, "Install Dir", FakeRegistry::String(game.install_dir()));
    places.SetFallbackFiles(&recorder);
  }
  // The registry is filed under whatever prefix is asked for, the empty one included, so "--prefix
  // /p" leads to the same game as no prefix at all. One FakePlaces object answers for the
  // registry, the memory and the files. The list of prefixes stays at its default here;
  // SeveralPrefixesAreNamed overrides this method to fill it.
  LocatorSources Sources(const std::string& prefix) override {
    // Just the 32-bit view is given the registry.
    places.SetRegistry(prefix, RegistryViews::View::k32, &registry);
    LocatorSources sources;
    sources.default_prefix = prefix;
    sources.prefix_from_environment = !prefix.empty();
    sources.registry = &places;
    sources.memory = &places;
    sources.files = &places;
    return sources;
  }
  bool ReadsWinePrefixes() override { return with_prefix; }
  bool CanRestartAsAdministrator() override { return can_restart; }

  // Must stay declared before the recorder: members are initialised in the order of declaration,
  // and the recorder's initialiser already calls this one for its file system and platforms
  // folder.
  TempGame game;
  FakeRegistry registry;
  RecordingFs recorder;
  testing::FakePlaces places;
  // Both flags are read when a command runs, not at construction, so a test sets them between
  // building the platform and calling RunArgs.
  bool with_prefix = false;
  bool can_restart = false;
};

// Parses as the entry points do, then runs what was understood.
CommandOutput RunArgs(const std::vector<std::string>& args, FakePlatform& platform) {
  // The parser and the platform take the same flag, so a test cannot accept --prefix in one and
  // deny it in the other.
  const ParsedCommandLine parsed = ParseCommandLine(args, platform.with_prefix);
  // A command line that was not understood ends here, before the platform is used. That is why
  // such runs can be expected to record no file system call.
  if (parsed.status != kExitDone) return UsageError(parsed);
  return RunCommand(parsed.command, platform);
}

// Standard error is looked at only when standard output is empty. A run that writes to both, such
// as --list without a game, is therefore judged by its standard output. Text without a newline
// comes back whole, since find then gives npos.
std::string FirstLine(const CommandOutput& output) {
  const std::string& text = output.out.empty() ? output.err : output.out;
  return text.substr(0, text.find('\n'));
}

// Returns the lines that a newline ends, without it: "a\n\nb\n" gives "a", "" and "b". Text after
// the last newline is dropped, so output that lost its final newline shows up as one line too few.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

// "<game>" in an argument stands for the game's folder, "<platforms>" for its
// platforms folder.
std::vector<std::string> Expand(std::vector<std::string> args, const TempGame& game) {
  // The arguments were taken by value, so the caller's table keeps its placeholders for the trace
  // and for the next use.
  for (std::string& arg : args) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"<platforms>", game.platforms_dir()},
          {"<game>", game.install_dir()}}) {
      // Replaces the first occurrence of a key in an argument. The cases write a name directly
      // after the placeholder, as in "<platforms>PlatformCrib.BIN", so they count on the folder's
      // text ending in a separator.
      const size_t at = arg.find(key);
      if (at != std::string::npos) arg.replace(at, key.size(), value);
    }
  }
  return args;
}

// One row is one run: the arguments, the exit status, the first line printed and the scene that is
// installed afterwards. The statuses are written as numbers on purpose visible to scripts: 0 for
// done, 2 for a command line not understood.
TEST(CommandLine, ParserTable) {
  const std::string version = std::string("Veltrask ") + VELTRASK_VERSION_TEXT;
  // first_line may hold the same placeholders as the arguments, since the temporary folder's path
  // is not known before the run.
  struct Case {
    std::vector<std::string> args;
    bool with_prefix;
    int status;
    std::string first_line;
    const char* installed;  // the scene file PlatformCrib.BIN then holds
  };
  const std::string usage = "Usage: veltrask COMMAND [OPTIONS]";
  // The scene whose bytes PlatformCrib.BIN holds before any swap. A row that names it expects
  // either no change or the original put back.
  const char* kOriginal = "PlatformCrib.BIN";
  // The ENTRY rows mark the edges of what is accepted. A number must be one of the digits 1 to 6
  // exactly, so "0", "7" and "02" are refused; a caption matches in any letter case but must be
  // whole, so "car lot" is taken and "Car" is not. A value that looks like an option, as in
  // "--game-dir -x", counts as a missing value.
  const Case cases[] = {
      // Each command and option.
      {{"--help"}, false, 0, usage, kOriginal},
      {{"-h"}, false, 0, usage, kOriginal},
      {{"--version"}, false, 0, version, kOriginal},
      {{"--list"}, false, 0, "1  Original (platform_crib)             PlatformCrib.BIN", kOriginal},
      {{"--status"}, false, 0, "Platforms folder: <platforms>", kOriginal},
      {{"--restore"}, false, 0, "Installed Original (platform_crib) in <platforms>.", kOriginal},
      {{"--apply", "2", "--game-dir", "<game>"}, false, 0,
       "Installed Car Lot in <platforms>.", "CAR_LOT.BIN"},
      {{"--game-dir=<platforms>", "--apply=3"}, false, 0,
       "Installed Career SafeHouse in <platforms>.",
       "CAREER_SAFEHOUSE.BIN"},
      {{"--apply", "4", "--elevated"}, false, 0,
       "Installed Customization Shop in <platforms>.", "CUSTOMIZATION_SHOP.BIN"},
      {{"--status", "--prefix", "/p"}, true, 0, "Platforms folder: <platforms>", kOriginal},
      // Each entry spelling.
      {{"--apply", "1"}, false, 0, "Installed Original (platform_crib) in <platforms>.", kOriginal},
      {{"--apply", "original (PLATFORM_CRIB)"}, false, 0,
       "Installed Original (platform_crib) in <platforms>.", kOriginal},
      {{"--apply", "car lot"}, false, 0, "Installed Car Lot in <platforms>.", "CAR_LOT.BIN"},
      {{"--apply", "CAREER SAFEHOUSE"}, false, 0,
       "Installed Career SafeHouse in <platforms>.", "CAREER_SAFEHOUSE.BIN"},
      {{"--apply", "Customization Shop"}, false, 0, "Installed Customization Shop in <platforms>.",
       "CUSTOMIZATION_SHOP.BIN"},
      {{"--apply", "5"}, false, 0,
       "Installed Customization Shop - Backroom in <platforms>.", "CUSTOMIZATION_SHOP_BACKROOM.BIN"},
      {{"--apply", "customization shop - backroom"}, false, 0,
       "Installed Customization Shop - Backroom in <platforms>.",
       "CUSTOMIZATION_SHOP_BACKROOM.BIN"},
      {{"--apply", "6"}, false, 0,
       "Installed Empty black screen with reflections in <platforms>.", "NextGenSky.BIN"},
      {{"--apply=Empty black screen with reflections"}, false, 0,
       "Installed Empty black screen with reflections in <platforms>.",
       "NextGenSky.BIN"},
      {{"--apply", "0"}, false, 2,
       "veltrask: unknown ENTRY \"0\": use 1 to 6, or a caption (see --list)", kOriginal},
      {{"--apply", "7"}, false, 2,
       "veltrask: unknown ENTRY \"7\": use 1 to 6, or a caption (see --list)", kOriginal},
      {{"--apply", "02"}, false, 2,
       "veltrask: unknown ENTRY \"02\": use 1 to 6, or a caption (see --list)", kOriginal},
      {{"--apply", "Car"}, false, 2,
       "veltrask: unknown ENTRY \"Car\": use 1 to 6, or a caption (see --list)", kOriginal},
      // Unknown options and arguments.
      {{"--frobnicate"}, false, 2, "veltrask: unknown option --frobnicate", kOriginal},
      {{"-x"}, false, 2, "veltrask: unknown option -x", kOriginal},
      {{"--status", "--prefix", "/p"}, false, 2, "veltrask: unknown option --prefix", kOriginal},
      {{"2"}, false, 2, "veltrask: unexpected argument \"2\"", kOriginal},
      {{"--status", "extra"}, false, 2, "veltrask: unexpected argument \"extra\"", kOriginal},
      // Missing values.
      {{"--apply"}, false, 2, "veltrask: --apply needs an ENTRY: 1 to 6, or a caption (see --list)",
       kOriginal},
      {{"--apply="}, false, 2,
       "veltrask: --apply needs an ENTRY: 1 to 6, or a caption (see --list)", kOriginal},
      {{"--apply", "--status"}, false, 2,
       "veltrask: --apply needs an ENTRY: 1 to 6, or a caption (see --list)", kOriginal},
      {{"--status", "--game-dir"}, false, 2,
       "veltrask: --game-dir needs a folder: the game's folder or its FRONTEND\\PLATFORMS",
       kOriginal},
      {{"--status", "--prefix"}, true, 2, "veltrask: --prefix needs a folder: a Wine prefix",
       kOriginal},
      {{"--status", "--game-dir", "-x"}, false, 2,
       "veltrask: --game-dir needs a folder: the game's folder or its FRONTEND\\PLATFORMS",
       kOriginal},
      {{"--list=yes"}, false, 2, "veltrask: --list takes no value", kOriginal},
      {{"--game-dir", "<game>"}, false, 2,
       "veltrask: no command: give --list, --status, --apply ENTRY or --restore",
       kOriginal},
      // Conflicting options.
      {{"--list", "--status"}, false, 2, "veltrask: --list and --status cannot be combined",
       kOriginal},
      {{"--apply", "2", "--restore"}, false, 2,
       "veltrask: --apply and --restore cannot be combined", kOriginal},
      {{"--apply", "2", "--apply", "3"}, false, 2, "veltrask: --apply is given twice", kOriginal},
      {{"--version", "--list"}, false, 2, "veltrask: --version and --list cannot be combined",
       kOriginal},
      {{"--status", "--game-dir", "A:\\", "--game-dir", "B:\\"}, false, 2,
       "veltrask: --game-dir is given twice", kOriginal},
      {{"--status", "--elevated", "--elevated"}, false, 2, "veltrask: --elevated is given twice",
       kOriginal},
      // --quiet and --json.
      {{"--apply", "2", "--quiet"}, false, 0, "", "CAR_LOT.BIN"},
      {{"-q", "--restore"}, false, 0, "", kOriginal},
      {{"--list", "--json"}, false, 0, "{", kOriginal},
      {{"--json", "--status"}, true, 0, "{", kOriginal},
      {{"--apply", "2", "--json"}, false, 2,
       "veltrask: --json goes with --list or --status, not with --apply", kOriginal},
      {{"--json"}, false, 2,
       "veltrask: no command: give --list, --status, --apply ENTRY or --restore", kOriginal},
      {{"--json=yes", "--list"}, false, 2, "veltrask: --json takes no value", kOriginal},
      {{"--status", "-q", "--quiet"}, false, 2, "veltrask: --quiet is given twice", kOriginal},
      {{"-qh"}, false, 0, usage, kOriginal},
      // The known options' errors come before unknown options and arguments.
      {{"--frobnicate", "--apply", "9"}, false, 2,
       "veltrask: unknown ENTRY \"9\": use 1 to 6, or a caption (see --list)", kOriginal},
      // --help wins, also over errors; it changes nothing.
      {{"--apply", "2", "--help"}, false, 0, usage, kOriginal},
      {{"--frobnicate", "--help"}, false, 0, usage, kOriginal},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.with_prefix = c.with_prefix;
    const std::vector<std::string> args = Expand(c.args, platform.game);
    std::string trace;
    // The brackets show where an argument begins and ends, so that "car lot" as one argument is
    // told from two. The unexpanded arguments are used, which keeps the temporary path out of the
    // trace.
    for (const std::string& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    const CommandOutput output = RunArgs(args, platform);
    EXPECT_EQ(output.status, c.status) << output.out << output.err;
    // The expected line goes through the same expansion as the arguments, in the same platform's
    // folder.
    const std::vector<std::string> first = Expand({c.first_line}, platform.game);
    EXPECT_EQ(FirstLine(output), first[0]);
    // Output goes to standard output, errors to standard error: a command
    // line not understood is told in its error line and the hint, nothing more.
    EXPECT_EQ(output.err.empty(), c.status == 0);
    // For these rows the whole of standard error is compared, so a second complaint after the
    // first one would fail the row.
    if (c.status == kExitUsage) {
      EXPECT_EQ(output.err, first[0] + "\nTry 'veltrask --help' for more information.\n");
      EXPECT_TRUE(platform.recorder.calls.empty()) << "a command line not understood reads nothing";
    }
    // Checked for every row, also for the looks and the refused command lines: those name the
    // original scene and so prove that nothing was installed.
    EXPECT_EQ(platform.game.Read(kActiveSceneFile), SceneBytes(c.installed));
  }
}

// The whole output of a run that did its job, and of one not understood.
TEST(CommandLine, WholeOutput) {
  FakePlatform platform;
  // The caption is typed in lower case, yet the message expected below spells it as the scene
  // table does.
  const CommandOutput applied = RunArgs({"--apply", "car lot"}, platform);
  EXPECT_EQ(applied.status, kExitDone);
  EXPECT_EQ(applied.out,
            "Installed Car Lot in " + platform.game.platforms_dir() + ".\nOperations done.\n");
  EXPECT_EQ(applied.err, "");

  // Run on the same platform after the swap; the expected text names the option as it was typed
  // and offers no guess at the one meant.
  const CommandOutput typo = RunArgs({"--lsit"}, platform);
  EXPECT_EQ(typo.status, kExitUsage);
  EXPECT_EQ(typo.out, "");
  EXPECT_EQ(typo.err,
            "veltrask: unknown option --lsit\nTry 'veltrask --help' for more information.\n");
}

// What is printed fits an 80-column console: at most 79 characters a line.
TEST(CommandLine, FitsEightyColumns) {
  // found tells whether the registry names the game; without it a run has more to explain, and
  // those lines must fit as well.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool with_prefix;
    bool found;
  };
  const Case cases[] = {
      {"--help, Windows", {"--help"}, false, true},
      {"--help, Linux", {"--help"}, true, true},
      {"--list, the game found", {"--list"}, false, true},
      {"--list, the game not found", {"--list"}, false, false},
      {"--status, found by the registry", {"--status"}, false, true},
  };
  // The least a case prints: --status five lines, the others six or more.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.with_prefix = c.with_prefix;
    // An empty value stands for a game that is not found: the key is still there, but it names no
    // folder.
    if (!c.found) platform.registry.Set(kHklm, kGameKey, "Install Dir", FakeRegistry::String(""));
    const CommandOutput output = RunArgs(c.args, platform);
    const std::vector<std::string> lines = Lines(output.out);
    // Guards the loop below, which would pass without checking anything if the run printed
    // nothing.
    EXPECT_GE(lines.size(), c.args[0] == "--status" ? 5u : 6u);
    for (const std::string& line : lines) {
      // A folder's line is never folded: its path is taken whole from it.
      if (line.rfind("Platforms folder: ", 0) == 0) continue;
      // size() counts bytes, so a character that takes several bytes in UTF-8 counts as several
      // columns. For plain ASCII text the limit is exact: 79 passes and 80 fails.
      EXPECT_LT(line.size(), 80u) << line;
    }
  }
}

// --help names what the build takes: --prefix only on Linux, --elevated only
// on Windows, which restarts itself as administrator; --json and --quiet on
// both.
TEST(CommandLine, HelpNamesTheBuildsOwnOptions) {
  // The two lists are judged differently: a named option must have its own entry in the help,
  // while a not_named one may not occur anywhere in the text.
  struct Case {
    const char* name;
    bool with_prefix;
    std::vector<std::string> named, not_named;
  };
  const Case cases[] = {
      {"Windows", false, {"--elevated", "--json", "-q, --quiet", "--game-dir"}, {"--prefix"}},
      {"Linux", true, {"--prefix", "--json", "-q, --quiet", "--game-dir"}, {"--elevated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string usage = Usage(c.with_prefix);
    for (const std::string& option : c.named) {
      // The newline and two blanks before the option and the blank after it find the line that
      // describes it. A mere mention within another option's description does not satisfy this.
      EXPECT_NE(usage.find("\n  " + option + " "), std::string::npos) << option;
    }
    for (const std::string& option : c.not_named) {
      // A plain search, so even a passing mention of the other build's option fails.
      EXPECT_EQ(usage.find(option), std::string::npos) << option;
    }
  }
}

// --quiet: nothing on standard output, whatever the command and however it
// ends; standard error and the exit status as without it.
TEST(CommandLine, QuietKeepsErrorsAndStatus) {
  // The same arguments are run twice, once as they stand and once with --quiet added, and the two
  // results are compared.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool found;
  };
  const Case cases[] = {
      {"--list", {"--list"}, true},
      {"--status", {"--status"}, true},
      {"--status --json", {"--status", "--json"}, true},
      {"--apply", {"--apply", "2"}, true},
      {"--list, the game not found", {"--list"}, false},
      {"--status, the game not found", {"--status"}, false},
      {"--apply, the game not found", {"--apply", "3"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandOutput loud, quiet;
    // Each of the two runs gets a platform of its own. Otherwise the loud --apply would already
    // have swapped the scene and made the backups before the quiet one began.
    for (CommandOutput* output : {&loud, &quiet}) {
      FakePlatform platform;
      if (!c.found) platform.registry.Set(kHklm, kGameKey, "Install Dir", FakeRegistry::String(""));
      std::vector<std::string> args = c.args;
      // The address of the output being filled tells which of the two runs this is; the option
      // goes last, after the command and its value.
      if (output == &quiet) args.push_back("--quiet");
      *output = RunArgs(args, platform);
    }
    // --list prints its entries also where the game is not found.
    EXPECT_EQ(loud.out.empty(), !c.found && c.args[0] != "--list");
    // The loud run is checked just above to have printed something wherever it should, so this
    // emptiness comes from --quiet and not from a command with nothing to say.
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, loud.err);
    EXPECT_EQ(quiet.status, loud.status);
    // With --quiet a script has the status to go by. --list shows why it matters: without the game
    // it still prints its entries, yet it must not count as done.
    EXPECT_EQ(quiet.status == kExitDone, c.found);
  }
}

// --status --json and --list --json, whole: the keys a script reads.
TEST(CommandLine, JsonOutput) {
  FakePlatform platform;
  // Installing entry 2 first makes all the backups, so that the status below has six present
  // backups and one known installed entry to report.
  ASSERT_EQ(RunArgs({"--apply", "2"}, platform).status, kExitDone);
  // Quoted because a Windows path holds backslashes, which JSON must escape. The expected text
  // uses the program's own JsonQuoted for this, so the escaping itself is tested by the registry
  // key below, whose doubled backslashes are written out.
  const std::string folder = JsonQuoted(platform.game.platforms_dir());
  const CommandOutput status = RunArgs({"--status", "--json"}, platform);
  EXPECT_EQ(status.status, kExitDone);
  EXPECT_EQ(status.err, "");
  // Built from the scene table in its order, with entry numbers one above the index. The comma
  // stands before every object but the first, so no trailing comma is expected.
  std::string backups;
  for (size_t i = 0; i < kScenes.size(); ++i) {
    backups += std::string(i == 0 ? "" : ",\n") + "    {\n      \"entry\": " +
               std::to_string(i + 1) + ",\n      \"file\": \"" + kScenes[i].backup_file +
               "\",\n      \"state\": \"present\",\n      \"detail\": null,\n"
               "      \"compare_error\": null\n    }";
  }
  // Compared as one text, so the order of the keys, the indentation and the nulls are all fixed: a
  // key added, renamed or moved in the output must be changed here too. The keys without a value
  // are expected as null, not left out.
  EXPECT_EQ(status.out,
            "{\n  \"platforms_folder\": " + folder +
                ",\n  \"on_disk\": null,\n  \"found_by\": \"registry\",\n  \"launcher\": null,\n"
                "  \"launcher_name\": null,\n  \"registry_key\": "
                "\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\EA GAMES\\\\Need for Speed Most Wanted\",\n"
                "  \"wine_prefix\": null,\n  \"backups\": [\n" + backups +
                "\n  ],\n  \"active_scene\": {\n    \"file\": \"PlatformCrib.BIN\",\n"
                "    \"state\": \"present\",\n    \"detail\": null\n  },\n"
                "  \"installed\": {\n    \"state\": \"entries\",\n    \"entries\": [\n"
                "      {\n        \"entry\": 2,\n        \"caption\": \"Car Lot\"\n      }\n"
                "    ],\n    \"same_as_kept\": null\n  },\n  \"kept_copies\": [],\n"
                "  \"kept_copies_error\": null,\n  \"complete\": true\n}\n");

  // With one backup gone the list has both states to show. The loop below expects "absent" at
  // index 1, which is entry 2, Car Lot; its scene file is still present.
  platform.game.Remove("b_CAR_LOT.BIN");
  const CommandOutput list = RunArgs({"--list", "--json"}, platform);
  EXPECT_EQ(list.status, kExitDone);
  std::string entries;
  for (size_t i = 0; i < kScenes.size(); ++i) {
    entries += std::string(i == 0 ? "" : ",\n") + "    {\n      \"entry\": " +
               std::to_string(i + 1) + ",\n      \"caption\": " + JsonQuoted(kScenes[i].caption) +
               ",\n      \"scene_file\": \"" + kScenes[i].scene_file +
               "\",\n      \"backup_file\": \"" + kScenes[i].backup_file +
               "\",\n      \"scene\": {\n        \"state\": \"present\",\n"
               "        \"detail\": null\n      },\n      \"backup\": {\n        \"state\": \"" +
               (i == 1 ? "absent" : "present") + "\",\n        \"detail\": null\n      }\n    }";
  }
  // --list carries the folder and the kept copies but not how the game was found or what is
  // installed; those belong to --status.
  EXPECT_EQ(list.out, "{\n  \"platforms_folder\": " + folder + ",\n  \"entries\": [\n" + entries +
                          "\n  ],\n  \"kept_copies\": [],\n  \"kept_copies_error\": null\n}\n");
}

// The kind alone would not settle this, since a command line with an error is left with kWindow as
// well. The status tells the two apart.
TEST(CommandLine, NoArgumentsIsTheWindow) {
  const ParsedCommandLine parsed = ParseCommandLine({}, true);
  EXPECT_EQ(parsed.status, kExitDone);
  EXPECT_EQ(parsed.command.kind, CommandKind::kWindow);
}

// --status on one game folder as it goes through the states a player meets.
TEST(CommandLine, StatusOnFixtures) {
  // The blocks below build on one another: a backup removed or overwritten in one stays so in the
  // next. Moving a block changes what the later ones must expect.
  FakePlatform platform;
  TempGame& game = platform.game;
  // The exit status and the two lines after the folder's and how it was found.
  const auto read_status = [&](std::pair<int, std::string>* status) {
    // Drops the calls of earlier runs and swaps, so that the blocks which inspect the calls
    // afterwards see those of the last --status alone.
    platform.recorder.calls.clear();
    const CommandOutput output = RunArgs({"--status"}, platform);
    EXPECT_EQ(output.err, "");
    const std::vector<std::string> lines = Lines(output.out);
    // The lines are indexed from here on, so too few must stop this helper and not just be noted.
    ASSERT_GE(lines.size(), 5u) << output.out;
    EXPECT_EQ(lines[0], "Platforms folder: " + game.platforms_dir());
    EXPECT_EQ(lines[1], "Found by: the registry, the value \"Install Dir\" of the key");
    EXPECT_EQ(lines[2], "  HKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Need for Speed Most Wanted");
    // The remaining lines are joined with " | ", which keeps the line breaks visible in one
    // string. A folded line shows its indentation after the mark, as in "hold |   the same
    // bytes)".
    std::string after = lines[3];
    for (size_t i = 4; i < lines.size(); ++i) after += " | " + lines[i];
    *status = std::make_pair(output.status, after);
  };
  // A gtest ASSERT can leave only a function that returns void, so the helper above fills a
  // pointer and this one returns the value. After a failed ASSERT the pair is still (-1, ""),
  // which no block expects.
  const auto status = [&]() {
    std::pair<int, std::string> read(-1, "");
    read_status(&read);
    return read;
  };

  {
    // Missing backups are the normal state of a game not yet touched, so the status is 0 and no
    // file is called missing.
    SCOPED_TRACE("before any backup");
    EXPECT_EQ(status(), std::make_pair(0, std::string("Backups: none yet (the first --apply "
                                                      "makes them) | Installed now: the game's "
                                                      "own, no backup made yet")));
  }
  // The first pass already expects all six backups, though just one scene was installed: an
  // --apply backs up every scene. The last pass leaves entry 6 installed, which the next block
  // relies on.
  for (size_t i = 0; i < kScenes.size(); ++i) {
    SCOPED_TRACE(kScenes[i].caption);
    ASSERT_EQ(RunArgs({"--apply", std::to_string(i + 1)}, platform).status, kExitDone);
    EXPECT_EQ(status(), std::make_pair(0, "Backups: all 6 present | Installed now: " +
                                              std::to_string(i + 1) + " " + kScenes[i].caption));
  }
  {
    SCOPED_TRACE("a backup gone");
    // This backup stays away for the rest of the test, which is why "5 of 6" recurs in the blocks
    // below.
    game.Remove("b_CAR_LOT.BIN");
    EXPECT_EQ(status().second,
              "Backups: 5 of 6 present; missing: b_CAR_LOT.BIN | Installed now: 6 Empty black "
              "screen with reflections");
  }
  {
    SCOPED_TRACE("PlatformCrib.BIN changed by hand");
    // The text's length is none of the scenes' sizes, so the sizes alone rule out every backup.
    game.Write(kActiveSceneFile, "a scene another tool wrote here");
    EXPECT_EQ(status().second,
              "Backups: 5 of 6 present; missing: b_CAR_LOT.BIN | Installed now: none of the "
              "backups");
    for (const std::string& call : platform.recorder.calls) {
      EXPECT_NE(call.rfind("same ", 0), 0u) << "sizes differ, so no bytes are read: " << call;
    }
  }
  {
    SCOPED_TRACE("equal sizes, different bytes");
    std::string bytes = SceneBytes("CAREER_SAFEHOUSE.BIN");
    // Flips the lowest bit of the last byte: the size stays equal while the content differs at the
    // very end, so neither the size nor the beginning of the file can give the answer.
    bytes.back() ^= 1;
    game.Write(kActiveSceneFile, bytes);
    EXPECT_EQ(status().second,
              "Backups: 5 of 6 present; missing: b_CAR_LOT.BIN | Installed now: none of the "
              "backups");
    // Only the backups of the same size are compared.
    std::vector<std::string> compared;
    for (const std::string& call : platform.recorder.calls) {
      if (call.rfind("same ", 0) == 0) compared.push_back(call);
    }
    // A single comparison is right as long as no other backup in the folder has the size of the
    // CAREER_SAFEHOUSE scene; fixtures of equal size would add calls here.
    EXPECT_EQ(compared,
              std::vector<std::string>{"same PlatformCrib.BIN b_CAREER_SAFEHOUSE.BIN"});
  }
  {
    SCOPED_TRACE("two backups with the same bytes");
    // Entry 4's backup now holds entry 3's bytes, and so does the active file. Bytes cannot tell
    // the two entries apart, so both must be named. The first fault below still uses this state.
    game.Write("b_CUSTOMIZATION_SHOP.BIN", SceneBytes("CAREER_SAFEHOUSE.BIN"));
    game.Write(kActiveSceneFile, SceneBytes("CAREER_SAFEHOUSE.BIN"));
    EXPECT_EQ(status().second,
              "Backups: 5 of 6 present; missing: b_CAR_LOT.BIN | Installed now: 3 Career "
              "SafeHouse or 4 Customization Shop (their backups hold | "
              "  the same bytes)");
  }
  // Faults: the status fails, and the lines after the folder's say what, once.
  struct Fault {
    // A row injects one failure for one file and gives the complete lines that must follow the
    // three about the folder.
    const char* name;
    // A pointer to a member: it picks which of the recorder's sets of failing file names the row
    // fills, so that one loop can inject different kinds of failure.
    std::set<std::string> RecordingFs::*injected;
    std::string file;
    std::vector<std::string> lines;
  };
  // In the first row six backups less the missing one and the one that cannot be looked at leave 4
  // present, and the unreadable one is not listed as missing. Entry 4 held the same bytes as entry
  // 3 a moment ago, but now that its backup is out of sight the answer names entry 3 alone.
  const Fault faults[] = {
      {"a backup that cannot be looked at", &RecordingFs::cannot_test, "b_CUSTOMIZATION_SHOP.BIN",
       {"Backups: 4 of 6 present; missing: b_CAR_LOT.BIN", "Installed now: 3 Career SafeHouse",
        "Could not look at b_CUSTOMIZATION_SHOP.BIN: Injected fault."}},
      {"PlatformCrib.BIN cannot be read: told once, no backup blamed", &RecordingFs::cannot_read,
       kActiveSceneFile,
       {"Backups: 5 of 6 present; missing: b_CAR_LOT.BIN",
        "Installed now: not known: PlatformCrib.BIN cannot be read: Injected fault."}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // The set is filled for this row and emptied at the end of the loop, so a fault does not carry
    // over into the next row or the last block.
    platform.recorder.*f.injected = {f.file};
    const CommandOutput output = RunArgs({"--status"}, platform);
    EXPECT_EQ(output.status, kExitFailed);
    const std::vector<std::string> lines = Lines(output.out);
    // Makes begin() + 3 in the next comparison valid.
    ASSERT_GE(lines.size(), 3u) << output.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), f.lines);
    (platform.recorder.*f.injected).clear();
  }
  {
    SCOPED_TRACE("PlatformCrib.BIN missing");
    // Comes last because it takes the active file away, and nothing here puts it back. What is
    // installed cannot be answered then, so the status is 1, though the report still goes to
    // standard output.
    game.Remove(kActiveSceneFile);
    EXPECT_EQ(status(), std::make_pair(1, std::string("Backups: 5 of 6 present; missing: "
                                                      "b_CAR_LOT.BIN | Installed now: not "
                                                      "known: PlatformCrib.BIN is missing")));
  }
}

TEST(CommandLine, GameNotFoundTouchesNothing) {
  // first_line is taken from standard output if there is any, while the line in then must stand on
  // standard error. For --list these are two different streams: the entries on the one, the
  // explanation on the other.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
    std::string then;  // a line further down
  };
  const std::string registry_line = "The game's installation folder was not found in the registry.";
  const std::string would_ask =
      "The window would ask here whether to choose the game's folder. The command line asks "
      "nothing: name the game's folder with --game-dir DIR (the game's folder or its "
      "FRONTEND\\PLATFORMS folder).";
  const Case cases[] = {
      {"no registry value", {"--apply", "2"}, "Veltrask did not find the game's folder.",
       would_ask},
      {"no registry value, --status", {"--status", "--prefix", "/p"},
       "Veltrask did not find the game's folder.", registry_line},
      {"no registry value, --list", {"--list"},
       "1  Original (platform_crib)             PlatformCrib.BIN", would_ask},
      {"--game-dir of no folder", {"--apply", "2", "--game-dir", "<game>none"},
       "The folder given with --game-dir is not the game's folder:", "The folder does not exist."},
      {"--game-dir on the prefix's drive: where it is on the disk too",
       {"--status", "--prefix", "/p", "--game-dir", "C:\\Nope\\"},
       "The folder given with --game-dir is not the game's folder:",
       "On the disk: /p/drive_c/Nope"},
      {"--game-dir of a file", {"--apply", "2", "--game-dir", "<platforms>PlatformCrib.BIN"},
       "The folder given with --game-dir is not the game's folder:", "It is a file, not a folder."},
      {"--game-dir not the game", {"--status", "--game-dir", "<game>FRONTEND"},
       "The folder given with --game-dir is not the game's folder:", "No file was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.with_prefix = true;
    // Emptied for the --game-dir rows too, so the registry offers no game that could take the
    // place of a wrong folder.
    platform.registry.Set(kHklm, kGameKey, "Install Dir", FakeRegistry::String(""));
    const auto before = platform.game.Snapshot();
    const CommandOutput output = RunArgs(Expand(c.args, platform.game), platform);
    EXPECT_EQ(output.status, kExitFailed);
    EXPECT_EQ(FirstLine(output), c.first_line);
    const std::vector<std::string> err = Lines(output.err);
    // Searches for a whole line, so the expected text must be the full line and not a part of it.
    EXPECT_NE(std::find(err.begin(), err.end(), c.then), err.end()) << output.err;
    EXPECT_EQ(platform.game.Snapshot(), before);
  }
}

// Where the window would let the player choose among prefixes, the command
// line names them and the option that chooses.
TEST(CommandLine, SeveralPrefixesAreNamed) {
  // The default prefix has a registry that names no game, while two further prefixes share one
  // that does. The game is therefore found twice, and the choice is left open.
  struct TwoPrefixes : FakePlatform {
    LocatorSources Sources(const std::string& prefix) override {
      LocatorSources sources = FakePlatform::Sources(prefix);
      sources.wine = true;
      for (const char* p : {"/home/p/Games/nfs", "/home/p/.wine"}) {
        // Both names lead to the same registry and so to the same folder on disk. The prefixes
        // need not exist, since they are nothing but keys in the fake places.
        places.SetRegistry(p, RegistryViews::View::k32, &named);
        places.candidates.push_back({"Lutris", p});
      }
      sources.prefixes = &places;
      return sources;
    }
    FakeRegistry named;
  } platform;
  // Without this the default prefix would name the game by itself, and there would be nothing to
  // choose.
  platform.registry.Set(kHklm, kGameKey, "Install Dir", FakeRegistry::String(""));
  platform.named.AddKey(kHklm, kGameKey);
  platform.named.Set(kHklm, kGameKey, "Install Dir",
                     FakeRegistry::String(platform.game.install_dir()));
  const auto before = platform.game.Snapshot();

  const CommandOutput output = RunArgs({"--apply", "2"}, platform);
  EXPECT_EQ(output.status, kExitFailed);
  EXPECT_EQ(FirstLine(output),
            "The game is in more than one Wine prefix. Which one should Veltrask use?");
  // One --prefix line per candidate, in the order in which the candidates were added, each ready
  // to be pasted into the command.
  const std::string answer =
      "The window would ask here which one to use. The command line asks nothing: add one of "
      "these to the command (for sh):\n--prefix /home/p/Games/nfs\n--prefix /home/p/.wine\n";
  EXPECT_NE(output.err.find(answer), std::string::npos) << output.err;
  EXPECT_EQ(platform.game.Snapshot(), before);
  EXPECT_TRUE(platform.places.saved.empty()) << "nothing was chosen, so nothing is remembered";
}

// A write refused: the closing message of the window, on standard error, and
// where the window would offer to restart as administrator, how to say so.
TEST(CommandLine, RefusedWrite) {
  // The hint to restart as administrator is due in one combination only: the system can do it and
  // this run is not yet the restarted one.
  struct Case {
    const char* name;
    bool can_restart;
    bool elevated;
    bool hint;
  };
  const Case cases[] = {
      {"not elevated", true, false, true},
      {"restarted as administrator", true, true, false},
      {"no such restart on this system", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.can_restart = c.can_restart;
    // The copy that makes the backup is refused, so --apply 2 fails at its backup and the message
    // names that file.
    platform.recorder.fail_copy_to = {"b_CAR_LOT.BIN"};
    platform.recorder.injected = {FsError::kAccessDenied, "Access denied."};
    std::vector<std::string> args = {"--apply", "2"};
    if (c.elevated) args.push_back("--elevated");
    const CommandOutput output = RunArgs(args, platform);
    EXPECT_EQ(output.status, kExitFailed);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(FirstLine(output), "Not everything could be done.");
    EXPECT_NE(output.err.find("Could not back up CAR_LOT.BIN as b_CAR_LOT.BIN: Access denied."),
              std::string::npos);
    // Compares presence with the expected flag, so the row fails both when the hint is absent
    // where it is due and when it appears where it is of no use.
    EXPECT_EQ(output.err.find("restart Veltrask as administrator") != std::string::npos, c.hint)
        << output.err;
    // The run restarted as administrator says that those rights were refused too.
    EXPECT_EQ(output.err.find("Administrator rights were refused too") != std::string::npos,
              c.elevated)
        << output.err;
    for (const std::string& call : platform.recorder.calls) {
      EXPECT_NE(call.rfind("probe ", 0), 0u) << "the command line asks nothing, so probes nothing";
    }
  }
}

// What opens the game's files (a look at what stands at a name, a size, a
// comparison, a copy) comes only while the run holds the folder's lock, so
// that it cannot stand in the way of another run's replace of a file there;
// before the lock only what opens nothing.
TEST(CommandLine, TheGamesFilesAreOpenedOnlyUnderTheLock) {
  // --list and --status are here beside the commands that write, since they open files as well.
  // The folder is found by the registry in some rows and given as either of the two folders in
  // others.
  const std::vector<std::vector<std::string>> commands = {
      {"--list"}, {"--status"}, {"--status", "--game-dir", "<platforms>"},
      {"--apply", "2"}, {"--restore", "--game-dir", "<game>"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
    FakePlatform platform;
    ASSERT_EQ(RunArgs(Expand(args, platform.game), platform).status, kExitDone);
    // held follows the lock through the calls in their order; had remembers that it was taken at
    // all.
    bool held = false, had = false;
    for (const std::string& call : platform.recorder.calls) {
      if (call.rfind("lock ", 0) == 0) {
        held = had = true;
      } else if (call == "unlock") {
        held = false;
      } else if (!held) {
        // Applies after the unlock as much as before the lock: a file opened once the folder has
        // been released fails here too.
        EXPECT_TRUE(call.rfind("glance ", 0) == 0 || call.rfind("folder ", 0) == 0)
            << call << " outside the folder's lock";
      }
    }
    // Without this a run that took no lock and recorded nothing but glances would pass.
    EXPECT_TRUE(had) << "the folder's lock was never taken";
  }
}

// --list and --status wait for another run's hold on the folder as --apply
// does, and one that waited in vain looks at nothing and says why.
TEST(CommandLine, LooksWaitForAnotherRunsHold) {
  FakePlatform platform;
  TempGame& game = platform.game;
  std::unique_ptr<files::FolderLock> other;
  // Taken on the file system beneath the recorder, as another run would take it, so this hold does
  // not appear among the calls examined below. It lasts as long as the pointer holds the lock.
  ASSERT_TRUE(game.fs().LockFolder(game.platforms_dir(), &other).ok());
  const std::string busy = messages::FolderBusyMessage(game.platforms_dir()) + "\n";
  for (const char* command : {"--list", "--status"}) {
    SCOPED_TRACE(command);
    // Parsed and run by hand instead of through RunArgs, because the patience has to be changed
    // between the two steps.
    ParsedCommandLine parsed = ParseCommandLine({command}, false);
    // A short wait keeps the test quick; the lock is held throughout, so waiting longer would not
    // change the outcome.
    parsed.command.lock_patience = std::chrono::milliseconds(100);
    platform.recorder.calls.clear();
    const CommandOutput output = RunCommand(parsed.command, platform);
    EXPECT_EQ(output.status, kExitFailed);
    EXPECT_EQ(output.err, busy);
    // --list's entries without what is in the folder; --status says nothing.
    EXPECT_EQ(Lines(output.out).size(), std::string(command) == "--list" ? 6u : 0u);
    // The refused attempt at the lock is allowed beside the calls that open nothing; a size, a
    // comparison or a copy would show that the run went on without the lock.
    for (const std::string& call : platform.recorder.calls) {
      EXPECT_TRUE(call.rfind("glance ", 0) == 0 || call.rfind("folder ", 0) == 0 ||
                  call.rfind("lock refused ", 0) == 0)
          << call;
    }
  }
  // Once the other hold is released, the same folder can be read with the usual patience, so the
  // failures above came from the hold and nothing else.
  other.reset();
  EXPECT_EQ(RunArgs({"--status"}, platform).status, kExitDone);
}

// The platform's real FileSize and SameBytes, across the 1 MiB chunks they read in.
TEST(SameBytes, RealFileSystem) {
  // Three full chunks of 1 MiB, 3,145,728 bytes, so that a comparison has to go on past its first
  // read.
  const std::string big(3u << 20, 'x');
  std::string late = big;
  // Offset 2,097,157. The third chunk starts at 2,097,152, so the two chunks before it are equal
  // and the difference lies five bytes into the last one.
  late[(2u << 20) + 5] = 'y';  // in the third chunk
  std::string last = big;
  last.back() = 'y';
  struct Case {
    const char* name;
    std::string a, b;
    bool same;
  };
  // The pair with one byte more has equal bytes as far as the shorter file goes, so the length
  // must decide.
  const Case cases[] = {
      {"both empty", "", "", true},
      {"equal, three chunks", big, big, true},
      {"differ in the third chunk", big, late, false},
      {"differ in the last byte", big, last, false},
      {"one byte longer", big, big + "x", false},
  };
  TempGame game;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.Write("a.BIN", c.a);
    game.Write("b.BIN", c.b);
    // Starts at a size that none of the files has, so a call that reports success without setting
    // it is caught, also for the empty file.
    std::uint64_t size = 1;
    ASSERT_TRUE(game.fs().FileSize(game.platforms_dir() + "b.BIN", &size).ok());
    EXPECT_EQ(size, c.b.size());
    // Starts as the wrong answer for the same reason: a result that was never written cannot pass.
    bool same = !c.same;
    ASSERT_TRUE(game.fs().SameBytes(game.platforms_dir() + "a.BIN",
                                    game.platforms_dir() + "b.BIN", &same).ok());
    EXPECT_EQ(same, c.same);
  }
  // Not there: a missing file, a folder.
  std::uint64_t size = 7;
  EXPECT_EQ(game.fs().FileSize(game.platforms_dir() + "none.BIN", &size).error,
            FsError::kNotFound);
  // A folder gives the same error as a missing name: it has no size as a file.
  EXPECT_EQ(game.fs().FileSize(game.install_dir() + "FRONTEND", &size).error, FsError::kNotFound);
  // A failed call leaves the caller's value as it was.
  EXPECT_EQ(size, 7u);
  bool same = true;
  // a.BIN is still there from the last pass of the loop, so the error can come only from the
  // second name.
  EXPECT_EQ(game.fs().SameBytes(game.platforms_dir() + "a.BIN",
                                game.platforms_dir() + "none.BIN", &same).error,
            FsError::kNotFound);
  EXPECT_EQ(game.fs().SameBytes(game.install_dir() + "FRONTEND",
                                game.platforms_dir() + "a.BIN", &same).error,
            FsError::kNotFound);
  // Still the value it had before the two failed calls, so a caller must look at the result before
  // using it.
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace veltrask::cli
