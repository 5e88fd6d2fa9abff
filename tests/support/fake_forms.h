// A forms toolkit for tests of the window's core: it keeps the state a real
// one would (pictures, sizes, captions, the selected option, the focus) and
// records what changed, the messages shown and what was asked. Every picture
// control holds a picture of its own at start-up (1000 + its place in the
// table) at its stored box's size; bg's has the size given.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/forms.h"
#include "ui/frm_drag.h"
#include "ui/layout.h"

namespace veltrask::testing {

using ui::ControlId;
using ui::Picture;

class FakeForms : public ui::Forms {
 public:
  explicit FakeForms(int bg_width = 6960, int bg_height = 7875) {
    for (int c = 0; c < ui::kControlCount; ++c) {
      if (ui::EntryOf(static_cast<ControlId>(c)).picture) pictures[c] = 1000 + static_cast<Picture>(c);
    }
    bg_size = {bg_width, bg_height};
    panel = {6960, 7875};  // as stored
  }

  Picture PictureOf(ControlId c) override { return pictures.count(c) ? pictures[c] : 0; }
  void SetPicture(ControlId c, Picture p) override {
    pictures[c] = p;
    ++assignments;
  }
  std::optional<ui::PixelSize> PictureSize(ControlId c) override {
    if (!PictureOf(c)) return std::nullopt;
    if (c == ui::kBg) {
      return ui::PixelSize{bg_size.first / ui::kTwipsPerPixel, bg_size.second / ui::kTwipsPerPixel};
    }
    const ui::PixelBox box = ui::StoredBox(c);
    return ui::PixelSize{box.width, box.height};
  }
  void SetPanelWidth(int w) override {
    if (w == panel.first) return;
    panel.first = w;
    RaiseResize();
  }
  void SetPanelHeight(int h) override {
    if (h == panel.second) return;
    panel.second = h;
    RaiseResize();
  }
  int PanelExtentWidth() override { return panel.first; }
  int PanelExtentHeight() override { return panel.second; }
  void SetPanelLeft(int x) override { panel_pos.first = x; }
  void SetPanelTop(int y) override { panel_pos.second = y; }
  void SetWindowWidth(int w) override { window.first = w; }
  void SetWindowHeight(int h) override { window.second = h; }
  void MinimizeWindow() override { minimized = true; }
  std::string Caption(ControlId c) override {
    return captions.count(c) ? captions[c] : ui::kPanelControls[c].text;
  }
  void SetCaption(ControlId c, const std::string& t) override { captions[c] = t; }
  bool OptionSelected(ControlId c) override { return c == selected; }
  std::optional<ControlId> FocusedControl() override {
    if (focused < 0) return std::nullopt;
    return static_cast<ControlId>(focused);
  }
  void FocusControl(ControlId c, ui::FocusBy by) override {
    focused = c;
    focus_shown = focus_shown || by == ui::FocusBy::kKeyboard;
  }
  void SelectOption(ControlId c) override { selected = c; }
  void SetBusy(bool b) override {
    busy = b;
    journal.push_back(b ? "busy" : "idle");
  }
  void ShowMessage(const std::string& t) override {
    journal.push_back(busy ? "message while busy" : "message");
    messages.push_back(t);
    if (on_message) on_message();
  }
  bool AskYesNo(const std::string& t) override {
    journal.push_back(busy ? "yes/no while busy" : "yes/no");
    asked.push_back("yes/no: " + t);
    return yes;
  }
  std::optional<std::string> PickFolder(const std::string& start,
                                        const std::vector<std::string>& offered) override {
    journal.push_back(busy ? "pick while busy" : "pick");
    asked.push_back("pick: " + start);
    places = offered;
    return folder;
  }
  std::optional<int> ChooseLine(const std::string& t, const std::vector<std::string>& l) override {
    journal.push_back(busy ? "choose while busy" : "choose");
    asked.push_back("choose: " + t);
    lines = l;
    return line;
  }
  void EndProgram() override {
    journal.push_back("end");
    ended = true;
  }

  void RaiseResize() {
    ++resizes;
    ASSERT_LT(resizes, 10) << "Resize does not settle";
    if (on_resize) on_resize();
  }

  std::map<int, Picture> pictures;
  std::pair<int, int> bg_size, panel, panel_pos{0, 15}, window{0, 0};
  std::function<void()> on_resize;
  std::function<void()> on_message;  // after a message is recorded
  int resizes = 0, assignments = 0;
  bool minimized = false, ended = false, busy = false;
  // The pointer's state changes, the boxes (with the pointer's state while
  // each was shown) and the end, in order.
  std::vector<std::string> journal;
  int selected = -1;
  int focused = -1;
  bool focus_shown = false;  // the focus frame shows (a move by the keyboard came)
  std::map<int, std::string> captions;
  std::vector<std::string> messages;
  std::vector<std::string> asked;
  std::vector<std::string> lines;  // the last choice's
  std::vector<std::string> places;  // the last folder picker's
  bool yes = false;
  std::optional<std::string> folder;
  std::optional<int> line;
};

struct FakeMover : ui::WindowMover {
  void ReleaseCapture() override { calls.push_back("release"); }
  void MoveWithPointer() override { calls.push_back("move"); }
  std::vector<std::string> calls;
};

}  // namespace veltrask::testing
