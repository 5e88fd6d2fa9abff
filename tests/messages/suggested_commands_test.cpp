// The options a message suggests for the command line, pasted into the shell
// they are for (sh on Linux, cmd on Windows), reach the program as the folders
// they name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "locate/game_locator.h"
#include "messages/not_found.h"
#ifdef _WIN32
#include "base/wide_win32.h"
#endif

namespace veltrask::messages {
namespace {

// The lines a message suggests after its "(for sh):" or "(for cmd):".
std::vector<std::string> SuggestedLines(const std::string& message) {
  std::vector<std::string> lines;
  const size_t at = message.find("(for ");
  if (at == std::string::npos) return lines;
  size_t start = message.find('\n', at);
  while (start != std::string::npos && start + 1 < message.size()) {
    const size_t end = message.find('\n', start + 1);
    lines.push_back(message.substr(start + 1, end == std::string::npos ? end : end - start - 1));
    start = end;
  }
  return lines;
}

// The arguments that `line` gives a program when pasted into the shell.
std::string ArgumentsThrough(const std::string& line) {
#ifdef _WIN32
  // _wpopen runs cmd /c with the text; cmd drops the first and the last quote
  // of a text that begins with one, so the command gets a pair of its own.
  const std::wstring command = L"\"\"" + Wide(VELTRASK_PRINT_ARGS) + L"\" " + Wide(line) + L"\"";
  FILE* out = _wpopen(command.c_str(), L"rb");
#else
  FILE* out = popen(("printf '%s\\n' " + line).c_str(), "r");  // sh -c
#endif
  if (out == nullptr) return "(not run)";
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
#ifdef _WIN32
  _pclose(out);
#else
  pclose(out);
#endif
  std::string lines;
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  return lines;
}

TEST(SuggestedCommands, WorkWhenPastedIntoTheirShell) {
  struct Case {
    std::string prefix, folder;  // a choice
    std::string arguments;       // what the program gets, one a line
  };
#ifdef _WIN32
  const Shell shell = Shell::kCmd;
  const std::vector<Case> cases = {
      {"", "C:\\Games\\NFS\\", "--game-dir\nC:\\Games\\NFS\n"},
      {"", "C:\\Games\\NFS MW (modded)\\", "--game-dir\nC:\\Games\\NFS MW (modded)\n"},
      {"", "C:\\Tom & Jerry's ^a! ;b\\", "--game-dir\nC:\\Tom & Jerry's ^a! ;b\n"},
      {"", "C:\\Gämes\\Мир 🏁\\", "--game-dir\nC:\\Gämes\\Мир 🏁\n"},
      {"", "D:\\", "--game-dir\nD:\\\n"},
  };
#else
  const Shell shell = Shell::kSh;
  const std::vector<Case> cases = {
      {"", "/home/u/Apps/NFS MW", "--game-dir\n/home/u/Apps/NFS MW\n"},
      {"", "/home/u/NFS (modded)/", "--game-dir\n/home/u/NFS (modded)\n"},
      {"", "/home/u/it's \"here\" $HOME `id` \\ ;&|*?~", 
       "--game-dir\n/home/u/it's \"here\" $HOME `id` \\ ;&|*?~\n"},
      {"/home/u/Wine (NFS)", "C:\\Games\\NFS MW\\",
       "--prefix\n/home/u/Wine (NFS)\n--game-dir\nC:\\Games\\NFS MW\n"},
      {"", "/home/u/Été 🏁", "--game-dir\n/home/u/Été 🏁\n"},
      {"", "/", "--game-dir\n/\n"},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    locate::Candidate choice;
    choice.place = {c.prefix, c.folder};
    // With a second choice without a prefix, each line names the folder.
    locate::Candidate other;
    other.place = {"", "x"};
    const std::string message =
        NotAskedNotFoundMessage("", Question::kWhichPlace, {choice, other}, shell);
    const std::vector<std::string> lines = SuggestedLines(message);
    ASSERT_EQ(lines.size(), 2u) << message;
    EXPECT_EQ(ArgumentsThrough(lines[0]), c.arguments) << lines[0];
  }
}

// What no command line can carry is said under the line, not suggested as if
// it worked.
TEST(SuggestedCommands, WhatTheShellCannotCarryIsSaid) {
  struct Case {
    std::string folder;
    Shell shell;
    std::string said;
  };
  const Case cases[] = {
      {"/home/u/NFS\x1b[2J", Shell::kSh, "control characters"},
      {"C:\\NFS\x07\\", Shell::kCmd, "control characters"},
      {"C:\\100% NFS\\", Shell::kCmd, "write each % twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    locate::Candidate choice;
    choice.place = {"", c.folder};
    locate::Candidate other;
    other.place = {"", "x"};
    const std::string message =
        NotAskedNotFoundMessage("", Question::kWhichPlace, {choice, other}, c.shell);
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace veltrask::messages
