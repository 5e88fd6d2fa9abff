#include "ui/skin_panel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_fs.h"
#include "tests/support/temp_game.h"

namespace veltrask::ui {
namespace {

// A toolkit that keeps the state a real one would and records what changed.
class FakeForms : public Forms {
 public:
  explicit FakeForms(int bg_width = 6960, int bg_height = 7875) {
    for (int c = 0; c < kControlCount; ++c) {
      if (Spec(static_cast<ControlId>(c)).picture) pictures[c] = 1000 + static_cast<Picture>(c);
    }
    bg_size = {bg_width, bg_height};
    panel = {6960, 7875};  // as stored
  }

  Picture PictureOf(ControlId c) override { return pictures.count(c) ? pictures[c] : 0; }
  void SetPicture(ControlId c, Picture p) override {
    pictures[c] = p;
    ++assignments;
  }
  int ControlWidth(ControlId c) override {
    return c == kBg ? bg_size.first : kPanelControls[c].width;
  }
  int ControlHeight(ControlId c) override {
    return c == kBg ? bg_size.second : kPanelControls[c].height;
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
    return captions.count(c) ? captions[c] : kPanelControls[c].text;
  }
  void SetCaption(ControlId c, const std::string& t) override { captions[c] = t; }
  bool OptionSelected(ControlId c) override { return c == selected; }
  void ShowMessage(const std::string& t) override { messages.push_back(t); }
  bool AskYesNo(const std::string& t) override {
    asked.push_back("yes/no: " + t);
    return yes;
  }
  std::optional<std::string> PickFolder(const std::string& start) override {
    asked.push_back("pick: " + start);
    return folder;
  }
  std::optional<int> ChooseLine(const std::string& t, const std::vector<std::string>&) override {
    asked.push_back("choose: " + t);
    return line;
  }
  void EndProgram() override { ended = true; }

  void RaiseResize() {
    ++resizes;
    ASSERT_LT(resizes, 10) << "Resize does not settle";
    if (on_resize) on_resize();
  }

  std::map<int, Picture> pictures;
  std::pair<int, int> bg_size, panel, panel_pos{0, 15}, window{0, 0};
  std::function<void()> on_resize;
  int resizes = 0, assignments = 0;
  bool minimized = false, ended = false;
  int selected = -1;
  std::map<int, std::string> captions;
  std::vector<std::string> messages;
  std::vector<std::string> asked;
  bool yes = false;
  std::optional<std::string> folder;
  std::optional<int> line;
};

struct FakeMover : WindowMover {
  void ReleaseCapture() override { calls.push_back("release"); }
  void MoveWithPointer() override { calls.push_back("move"); }
  std::vector<std::string> calls;
};

struct Window {
  FakeForms forms;
  FakeMover mover;
  testing::FakeRegistry registry;
  testing::TempGame game;
  testing::OnePlace place{registry, game.fs()};
  SkinPanel panel{forms, mover, place.sources};

  explicit Window(int bg_w = 6960, int bg_h = 7875) : forms(bg_w, bg_h) {
    forms.on_resize = [this] { panel.OnResize(); };
    // What the toolkit does while it loads the window.
    panel.OnInitialize();
    forms.RaiseResize();
    WndMainLoad(forms);
  }
  Picture Shows(ControlId c) { return forms.PictureOf(c); }
  Picture Of(ControlId holder) { return 1000 + static_cast<Picture>(holder); }
};

TEST(SkinPanel, StartsRestingAtTheBackgroundsSize) {
  const std::pair<int, int> sizes[] = {{6960, 7875}, {4500, 3000}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(w);
    Window win(w, h);
    EXPECT_EQ(win.Shows(kApply), win.Of(kApplyDef));
    EXPECT_EQ(win.Shows(kMinimize), win.Of(kMinimizeDef));
    EXPECT_EQ(win.Shows(kCloseb), win.Of(kCloseDef));
    EXPECT_EQ(win.forms.window, std::make_pair(w, h));
    EXPECT_EQ(win.forms.panel, std::make_pair(w, h));
    EXPECT_EQ(win.forms.panel_pos, std::make_pair(0, 0));
  }
}

TEST(SkinPanel, HoverPictures) {
  struct Step {
    ControlId over;
    std::int16_t buttons;
    Picture apply, minimize, closeb;  // 0: the resting picture
  };
  Window win;
  const Picture ra = win.Of(kApplyDef), rm = win.Of(kMinimizeDef), rc = win.Of(kCloseDef);
  const Picture ha = win.Of(kApplyOn), hm = win.Of(kMinimizeOn), hc = win.Of(kCloseOn);
  const Step steps[] = {
      {kApply, 0, ha, rm, rc},       // only apply changes
      {kMinimize, 0, ha, hm, rc},    // minimize joins it
      {kCloseb, 0, ha, hm, hc},      // straight across the 3-pixel strip
      {kLabel1, 0, ha, hm, hc},      // labels change nothing
      {kOption3, 0, ha, hm, hc},     // nor option buttons
      {kImage3, 0, ha, hm, hc},      // nor the title plate
      {kBg, 2, ra, rm, rc},          // the background resets all three
      {kCloseb, 0, ra, rm, hc},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(kPanelControls[s.over].name);
    win.panel.OnMouseMove(s.over, s.buttons);
    EXPECT_EQ(win.Shows(kApply), s.apply);
    EXPECT_EQ(win.Shows(kMinimize), s.minimize);
    EXPECT_EQ(win.Shows(kCloseb), s.closeb);
  }
  EXPECT_TRUE(win.mover.calls.empty());
}

TEST(SkinPanel, DragsOnlyWithTheLeftButtonAloneOverTheBackground) {
  const std::pair<std::int16_t, bool> cases[] = {{0, false}, {1, true},  {2, false}, {3, false},
                                                 {4, false}, {5, false}, {7, false}};
  for (const auto& [buttons, drags] : cases) {
    SCOPED_TRACE(buttons);
    Window win;
    win.panel.OnMouseMove(kApply, buttons);
    win.panel.OnMouseMove(kLabel8, buttons);
    win.panel.OnMouseMove(kOption1, buttons);
    EXPECT_TRUE(win.mover.calls.empty());
    win.panel.OnMouseMove(kBg, buttons);
    EXPECT_EQ(win.Shows(kApply), win.Of(kApplyDef)) << "resting before the drag";
    const std::vector<std::string> expected =
        drags ? std::vector<std::string>{"release", "move"} : std::vector<std::string>{};
    EXPECT_EQ(win.mover.calls, expected);
  }
}

TEST(SkinPanel, MinimiseAndClose) {
  Window win;
  win.panel.OnMouseMove(kMinimize, 0);
  win.panel.OnClick(kMinimize);
  EXPECT_TRUE(win.forms.minimized);
  EXPECT_FALSE(win.forms.ended);
  EXPECT_EQ(win.Shows(kMinimize), win.Of(kMinimizeOn)) << "keeps its hover face";

  const auto before = win.game.Snapshot();
  win.panel.OnClick(kCloseb);
  EXPECT_TRUE(win.forms.ended);
  EXPECT_TRUE(win.forms.messages.empty());
  EXPECT_EQ(win.game.Snapshot(), before);
}

TEST(SkinPanel, ClicksElsewhereDoNothing) {
  Window win;
  const int assignments = win.forms.assignments;
  for (ControlId c : {kLabel9, kLabel1, kOption2, kBg, kImage1}) win.panel.OnClick(c);
  EXPECT_EQ(win.forms.assignments, assignments);
  EXPECT_FALSE(win.forms.ended || win.forms.minimized);
  EXPECT_TRUE(win.forms.messages.empty());
}

TEST(SkinPanel, ApplyWithoutASelectionAsksForOne) {
  Window win;
  win.game.WriteScenes();
  win.registry.AddKey(registry::kLocalMachine, testing::kGameSubkey);
  win.registry.Set(registry::kLocalMachine, testing::kGameSubkey, "Install Dir",
                   testing::FakeRegistry::String(win.game.install_dir()));
  const auto before = win.game.Snapshot();

  win.panel.OnClick(kApply);
  EXPECT_EQ(win.forms.messages, std::vector<std::string>{kSelectFirstMessage});
  EXPECT_FALSE(win.forms.ended);
  EXPECT_TRUE(win.registry.calls.empty());
  EXPECT_EQ(win.game.Snapshot(), before);

  win.forms.selected = kOption2;
  win.panel.OnClick(kApply);
  EXPECT_EQ(win.forms.messages.back(), "Operations done.");
  EXPECT_TRUE(win.forms.ended);
  EXPECT_EQ(win.forms.captions[kBufferLbl], win.game.platforms_dir());
  EXPECT_EQ(win.game.Read("PlatformCrib.BIN"), testing::SceneBytes("CAR_LOT.BIN"));
}

// The window always asks: what the toolkit answers becomes kAccepted (with the
// folder or line) or kDeclined, and a declined answer leaves the outputs alone.
TEST(SkinPanel, PassesTheToolkitsAnswersOn) {
  Window win;
  std::string folder = "unchanged";
  int index = -7;
  EXPECT_EQ(win.panel.AskYesNo("Choose?"), locate::Reply::kDeclined);
  EXPECT_EQ(win.panel.PickFolder("C:\\Games", &folder), locate::Reply::kDeclined);
  EXPECT_EQ(win.panel.ChooseLine("Which?", {"a", "b"}, &index), locate::Reply::kDeclined);
  EXPECT_EQ(folder, "unchanged");
  EXPECT_EQ(index, -7);

  win.forms.yes = true;
  win.forms.folder = "D:\\Racing";
  win.forms.line = 1;
  EXPECT_EQ(win.panel.AskYesNo("Choose?"), locate::Reply::kAccepted);
  EXPECT_EQ(win.panel.PickFolder("C:\\Games", &folder), locate::Reply::kAccepted);
  EXPECT_EQ(win.panel.ChooseLine("Which?", {"a", "b"}, &index), locate::Reply::kAccepted);
  EXPECT_EQ(folder, "D:\\Racing");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(win.forms.asked,
            (std::vector<std::string>{"yes/no: Choose?", "pick: C:\\Games", "choose: Which?",
                                      "yes/no: Choose?", "pick: C:\\Games", "choose: Which?"}));
}

}  // namespace
}  // namespace veltrask::ui
