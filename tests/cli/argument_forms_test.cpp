// How each form of argument reads: what is an option, what is a value, and
// where "--" and short groups end up. The command-line tests cover the
// commands and their messages; these are the corners of reading them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace veltrask::cli {
namespace {

TEST(ArgumentForms, Table) {
  struct Case {
    std::vector<std::string> args;
    std::string error;     // empty: understood
    CommandKind kind;      // understood: the command
    std::string game_dir;  // understood: --game-dir's value
  };
  const Case cases[] = {
      // A dash and a digit, a lone dash, three dashes: values, never options.
      {{"--status", "--game-dir", "-5"}, "", CommandKind::kStatus, "-5"},
      {{"--status", "--game-dir", "-"}, "", CommandKind::kStatus, "-"},
      {{"--status", "--game-dir", "---x"}, "", CommandKind::kStatus, "---x"},
      {{"--game-dir=-x", "--status"}, "", CommandKind::kStatus, "-x"},
      {{"--game-dir=", "D", "--status"}, "", CommandKind::kStatus, "D"},
      // ... and, where no option takes them, unknown options or arguments.
      {{"-5"}, "veltrask: unknown option -5", CommandKind::kWindow, ""},
      {{"--status", "/x"}, "veltrask: unexpected argument \"/x\"", CommandKind::kWindow, ""},
      // Names are whole and exact: no abbreviation, no other case, no single dash.
      {{"--lis"}, "veltrask: unknown option --lis", CommandKind::kWindow, ""},
      {{"--LIST"}, "veltrask: unknown option --LIST", CommandKind::kWindow, ""},
      {{"-list"}, "veltrask: unknown option -list", CommandKind::kWindow, ""},
      {{"--frob=1", "--status"}, "veltrask: unknown option --frob", CommandKind::kWindow, ""},
      // A flag's value: "true" or nothing is the flag alone.
      {{"--list="}, "", CommandKind::kList, ""},
      {{"--list=true"}, "", CommandKind::kList, ""},
      {{"--list=false"}, "veltrask: --list takes no value", CommandKind::kWindow, ""},
      // "--": every argument after it is one that no option takes, --help too;
      // right after a valued option it ends that option and is dropped.
      {{"--status", "--", "--list"}, "veltrask: unknown option --", CommandKind::kWindow, ""},
      {{"--status", "--", "--help"}, "veltrask: unknown option --", CommandKind::kWindow, ""},
      {{"--status", "--game-dir", "--", "x"}, "veltrask: --game-dir needs a folder: the game's "
       "folder or its FRONTEND\\PLATFORMS", CommandKind::kWindow, ""},
      {{"--game-dir", "G", "--", "--status"}, "", CommandKind::kStatus, "G"},
      // A short group: -h, then the rest as its own short option.
      {{"-hx"}, "", CommandKind::kHelp, ""},
      {{"-xh"}, "veltrask: unknown option -xh", CommandKind::kWindow, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    const ParsedCommandLine parsed = ParseCommandLine(c.args, /*with_prefix=*/true);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.status, c.error.empty() ? kExitDone : kExitUsage);
    EXPECT_EQ(parsed.command.kind, c.kind);
    EXPECT_EQ(parsed.command.game_dir, c.game_dir);
  }
}

}  // namespace
}  // namespace veltrask::cli
