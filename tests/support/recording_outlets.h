// Outlets for a window under test (ui::Outlets): messages and questions are
// recorded, each question takes the answer queued for it (none left: No,
// Cancel), and the end of the program is counted, so nothing blocks or exits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/forms.h"

namespace veltrask::testing {

struct RecordingOutlets {
  ui::Outlets Recorders() {
    ui::Outlets o;
    o.show_message = [this](const std::string& text) { messages.push_back(text); };
    o.ask_yes_no = [this](const std::string& text) {
      asked.push_back("yes/no: " + text);
      return Take(yes_no);
    };
    o.pick_folder = [this](const std::string& start, const std::vector<std::string>& offered) {
      asked.push_back("pick: " + start);
      places.push_back(offered);
      return Take(folders);
    };
    o.choose_line = [this](const std::string& text, const std::vector<std::string>& lines) {
      asked.push_back("choose: " + text);
      for (const std::string& line : lines) asked.push_back("  line: " + line);
      return Take(lines_chosen);
    };
    o.end_program = [this] { ++ends; };
    return o;
  }

  template <class T>
  static T Take(std::vector<T>& queue) {
    if (queue.empty()) return T{};
    T first = queue.front();
    queue.erase(queue.begin());
    return first;
  }

  std::vector<std::string> messages;
  std::vector<std::string> asked;
  std::vector<bool> yes_no;
  std::vector<std::optional<std::string>> folders;
  std::vector<std::optional<int>> lines_chosen;
  std::vector<std::vector<std::string>> places;  // each folder picker's
  int ends = 0;
};

}  // namespace veltrask::testing
