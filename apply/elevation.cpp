#include "apply/elevation.h"

#include "base/options.h"

namespace veltrask::apply {

NoElevation& NoElevation::Instance() {
  static NoElevation none;
  return none;
}

std::vector<std::string> RestartArguments(int entry, const std::string& install_dir) {
  return {options::kApply, std::to_string(entry + 1), options::kGameDir, install_dir,
          options::kElevated};
}

namespace {

bool NeedsQuotes(const std::string& argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string::npos;
}

// Backslashes stand for themselves except in a run that ends at a quote, where
// each pair stands for one backslash and an odd one makes the quote literal.
void AppendQuoted(const std::string& argument, std::string& line) {
  line += '"';
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(2 * backslashes + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');  // before the closing quote
  line += '"';
}

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    if (NeedsQuotes(argument)) {
      AppendQuoted(argument, line);
    } else {
      line += argument;
    }
  }
  return line;
}

}  // namespace veltrask::apply
