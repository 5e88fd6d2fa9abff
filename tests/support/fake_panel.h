// An apply panel for tests of the apply command: the hidden label's caption
// (the platforms folder the road reports), the one selected option (-1 for
// none), scripted dialogs and whether the program was ended.
#pragma once

#include <string>

#include "apply/apply_command.h"
#include "tests/support/scripted_dialogs.h"

namespace veltrask::testing {

class FakePanel : public ScriptedDialogs<apply::ApplyPanel> {
 public:
  void PlatformsFolderFound(const std::string& platforms_dir) override { caption = platforms_dir; }
  bool OptionSelected(int index) override { return index == selected; }
  void EndProgram() override { ended = true; }

  std::string caption = "hidden";
  int selected = -1;
  bool ended = false;
};

}  // namespace veltrask::testing
