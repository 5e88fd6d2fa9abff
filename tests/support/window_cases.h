// The cases that the tests of both toolkits' real windows run (tests/ui/
// forms_qt_test.cpp, tests/ui/forms_win32_test.cpp): one table or check each,
// so that the two windows are held to the same behaviour. Points are panel
// pixels at start-up, boxes too.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply/apply_command.h"
#include "apply/messages.h"
#include "game/game.h"
#include "tests/support/temp_game.h"
#include "ui/layout.h"
#include "ui/skin_panel.h"

namespace veltrask::testing {

struct PanelPoint {
  int x, y;
};

// At start-up the three picture buttons show their resting faces.
template <class Window>
void CheckRestingFaces(const Window& win) {
  EXPECT_EQ(win.Shows(ui::kApply), "apply_def.jpg");
  EXPECT_EQ(win.Shows(ui::kMinimize), "minimize_def.jpg");
  EXPECT_EQ(win.Shows(ui::kCloseb), "close_def.jpg");
}

// A pointer move with no button held, and which buttons then show their
// hover face.
struct HoverStep {
  const char* over;
  PanelPoint at;
  bool apply, minimize, closeb;
};
inline constexpr HoverStep kHoverSteps[] = {
    {"apply", {380, 490}, true, false, false},
    {"minimize", {400, 10}, true, true, false},
    {"closeb", {425, 10}, true, true, true},
    {"Label1", {100, 123}, true, true, true},
    {"Label8", {80, 165}, true, true, true},
    {"Label9", {100, 452}, true, true, true},
    {"Option3", {70, 222}, true, true, true},
    {"Option6", {150, 272}, true, true, true},
    {"Image1", {100, 17}, true, true, true},
    {"Image2", {30, 5}, true, true, true},
    {"Image3", {100, 5}, true, true, true},
    {"Image4", {210, 5}, true, true, true},
    {"the strip's first column", {421, 10}, false, false, false},
    {"minimize's last column", {420, 12}, false, true, false},
    {"the strip's last column", {423, 12}, false, false, false},
    {"closeb's first column", {424, 29}, false, false, true},
    {"apply again", {443, 508}, true, false, true},
    {"bg", {50, 300}, false, false, false},
};

// `Window` shows the hover faces where the pointer is (Window::Hover, a move
// with no button held; Window::Shows, the file name of the picture a control
// shows).
template <class Window>
void CheckHoverFaces(Window& win) {
  for (const HoverStep& s : kHoverSteps) {
    SCOPED_TRACE(s.over);
    win.Hover(s.at);
    EXPECT_EQ(win.Shows(ui::kApply), s.apply ? "apply_on.jpg" : "apply_def.jpg");
    EXPECT_EQ(win.Shows(ui::kMinimize), s.minimize ? "minimize_on.jpg" : "minimize_def.jpg");
    EXPECT_EQ(win.Shows(ui::kCloseb), s.closeb ? "close_on.jpg" : "close_def.jpg");
  }
}

// A press and a release of one button, each window a fresh one: whether it
// was minimised, and how often it ended the program.
enum class Button { kLeft, kRight, kMiddle };
struct ButtonClick {
  const char* name;
  PanelPoint press, release;
  Button button;
  bool minimized;
  int ends;
};
inline constexpr ButtonClick kButtonClicks[] = {
    {"minimize", {400, 10}, {405, 25}, Button::kLeft, true, 0},
    {"closeb", {425, 10}, {445, 28}, Button::kLeft, false, 1},
    {"pressed on minimize, released on closeb", {400, 10}, {425, 10}, Button::kLeft, false, 0},
    {"pressed on closeb, released in the strip", {425, 10}, {422, 10}, Button::kLeft, false, 0},
    {"right button on minimize", {400, 10}, {400, 10}, Button::kRight, false, 0},
    {"right button on closeb", {425, 10}, {425, 10}, Button::kRight, false, 0},
    {"middle button on closeb", {425, 10}, {425, 10}, Button::kMiddle, false, 0},
};

// `open()` gives a fresh window's driver: Window::Click(press, release,
// button), Window::Minimized(), and RecordingOutlets' records.
template <class Open>
void CheckButtonClicks(const Open& open) {
  for (const ButtonClick& c : kButtonClicks) {
    SCOPED_TRACE(c.name);
    auto win = open();
    win->Click(c.press, c.release, c.button);
    EXPECT_EQ(win->Minimized(), c.minimized);
    EXPECT_EQ(win->ends, c.ends);
    EXPECT_TRUE(win->messages.empty());
  }
}

// The name a screen reader gives each picture button, over its stored box.
struct AccessibleName {
  ui::ControlId control;
  const char* name;
};
inline constexpr AccessibleName kAccessibleNames[] = {
    {ui::kApply, "Apply"}, {ui::kMinimize, "Minimize"}, {ui::kCloseb, "Close"}};

// The tooltip at a point; "" for none.
struct ToolTipCase {
  PanelPoint at;
  const char* tip;
};
inline constexpr ToolTipCase kToolTipCases[] = {
    {{400, 10}, "Minimze to taskbar"},
    {{50, 300}, ""},
    {{425, 10}, "Cancel & Exit"},
    {{380, 490}, ""},
    {{100, 452}, "Pls send a mail if you wanna apply to hiring."},
    {{100, 123}, ""},
};

// The rendered panel at start-up: areas where only the background shows,
// and the pictures drawn at their controls' places, each but for the part of
// it that a control in front covers.
struct BareArea {
  const char* what;
  ui::PixelBox area;
};
inline constexpr BareArea kBareAreas[] = {
    {"the title band where the hidden faces are held", {220, 0, 176, 34}},
    {"the strip between minimize and closeb", {421, 0, 3, 30}},
    {"where the hidden apply faces are held", {11, 470, 357, 44}},
    {"the hidden buffer label", {110, 58, 43, 20}},
    {"the bottom right corner", {444, 509, 20, 16}},
};
struct DrawnFace {
  ui::ControlId control;
  const char* picture;
  ui::ControlId covered_by;  // kControlCount: none
};
inline constexpr DrawnFace kDrawnFaces[] = {
    {ui::kApply, "apply_def.jpg", ui::kControlCount},
    {ui::kMinimize, "minimize_def.jpg", ui::kControlCount},
    {ui::kCloseb, "close_def.jpg", ui::kControlCount},
    {ui::kImage2, "Image2.jpg", ui::kImage3},
    {ui::kImage4, "Image4.jpg", ui::kControlCount},
    {ui::kImage1, "Image1.jpg", ui::kControlCount},
};

// The keyboard among the option buttons, as a Windows dialog's option buttons
// that are each a tab stop: Tab and Shift+Tab move the focus in tab order
// and wrap, selecting nothing and leaving the selection where it is; the
// arrows move it the same way and select; Space selects the focused one;
// with Ctrl or Alt, Tab and the arrows do nothing. Each step from the one
// before, the window fresh at the first: the option button then focused and
// the one selected, numbered 1 to 6 (0: none).
enum class KeyName { kTab, kUp, kDown, kLeft, kRight, kSpace };
struct KeyStep {
  const char* what;
  KeyName key;
  ui::KeyModifiers modifiers;  // alt, ctrl, shift
  int focused, selected;
};
inline constexpr ui::KeyModifiers kShift{false, false, true};
inline constexpr KeyStep kKeySteps[] = {
    {"Tab", KeyName::kTab, {}, 2, 0},
    {"Tab again", KeyName::kTab, {}, 3, 0},
    {"Shift+Tab", KeyName::kTab, kShift, 2, 0},
    {"Shift+Tab to the first", KeyName::kTab, kShift, 1, 0},
    {"Shift+Tab wraps to the last", KeyName::kTab, kShift, 6, 0},
    {"Tab wraps to the first", KeyName::kTab, {}, 1, 0},
    {"Down selects with none selected", KeyName::kDown, {}, 2, 2},
    {"Tab leaves the selected option", KeyName::kTab, {}, 3, 2},
    {"and goes on", KeyName::kTab, {}, 4, 2},
    {"Space selects the focused one", KeyName::kSpace, {}, 4, 4},
    {"Tab from the selected one", KeyName::kTab, {}, 5, 4},
    {"Shift+Tab back to it", KeyName::kTab, kShift, 4, 4},
    {"and past it", KeyName::kTab, kShift, 3, 4},
    {"Left selects the one before", KeyName::kLeft, {}, 2, 2},
    {"Right selects the next", KeyName::kRight, {}, 3, 3},
    {"Down", KeyName::kDown, {}, 4, 4},
    {"Shift+Down as Down", KeyName::kDown, kShift, 5, 5},
    {"Down to the last", KeyName::kDown, {}, 6, 6},
    {"Down wraps to the first", KeyName::kDown, {}, 1, 1},
    {"Up wraps to the last", KeyName::kUp, {}, 6, 6},
    {"Up", KeyName::kUp, {}, 5, 5},
    {"Ctrl+Tab does nothing", KeyName::kTab, {false, true, false}, 5, 5},
    {"Ctrl+Down does nothing", KeyName::kDown, {false, true, false}, 5, 5},
    {"Alt+Up does nothing", KeyName::kUp, {true, false, false}, 5, 5},
};

// `Window` is a test's driver of a real window, shown and active:
//   void PressKey(KeyName key, ui::KeyModifiers modifiers);  // as the player
//       presses it, through what the toolkit does with it
//   int Focused();   // the focused option button, 1 to 6; 0 for none
//   int Selected();  // the selected one, likewise
//   Image Looks(ui::ControlId option);  // the option button's pixels, as
//       drawn now; compared only
// At start-up Option1 has the focus and nothing is selected, and no focus
// frame shows until a key moves the focus: Option1, focused at start-up,
// looks as it does once Tab has moved the focus on, and Option2 looks
// otherwise once it has the focus. Then kKeySteps.
template <class Window>
void CheckKeyboard(Window& win) {
  ASSERT_EQ(win.Focused(), 1) << "at start-up";
  EXPECT_EQ(win.Selected(), 0) << "at start-up";
  const auto option1_at_start = win.Looks(ui::kOption1);
  const auto option2_at_start = win.Looks(ui::kOption2);
  for (const KeyStep& s : kKeySteps) {
    SCOPED_TRACE(s.what);
    win.PressKey(s.key, s.modifiers);
    EXPECT_EQ(win.Focused(), s.focused);
    EXPECT_EQ(win.Selected(), s.selected);
    if (&s == &kKeySteps[0]) {
      EXPECT_TRUE(win.Looks(ui::kOption1) == option1_at_start)
          << "a focus frame on Option1 at start-up";
      EXPECT_FALSE(win.Looks(ui::kOption2) == option2_at_start)
          << "no focus frame on Option2 after Tab";
    }
  }
}

// Apply, clicked as the player clicks it, in a window whose Apply finds
// `game` (with its scenes written). `Window` is a test's driver of a real
// window, with RecordingOutlets' records and:
//   void ClickApply();
//   bool Select(const std::string& caption);  // clicks the option button that
//       shows `caption`; whether one shows it and it is then selected
//
// Without a selection Apply asks for one and changes nothing; with Car Lot
// selected it backs the scenes up, installs Car Lot's scene and ends.
template <class Window>
void CheckApplyInstallsTheSelectedScene(Window& win, TempGame& game) {
  const auto before = game.Snapshot();
  win.ClickApply();
  EXPECT_EQ(win.messages, std::vector<std::string>{ui::kSelectFirstMessage});
  EXPECT_EQ(win.ends, 0);
  EXPECT_EQ(game.Snapshot(), before);

  ASSERT_TRUE(win.Select(ui::kPanelControls[ui::kOption2].text));
  win.ClickApply();
  EXPECT_EQ(win.messages.back(), apply::kDoneMessage);
  EXPECT_EQ(win.ends, 1);
  EXPECT_EQ(game.Read(game::kActiveSceneFile), SceneBytes("CAR_LOT.BIN"));
  EXPECT_EQ(game.Read(game::kActiveSceneBackup), SceneBytes(game::kActiveSceneFile));
}

// The window and the command line name the scenes by the catalogue's
// captions: the option button that shows entry i's caption installs entry i's
// scene file.
template <class Window>
void CheckEachCaptionInstallsItsCatalogueScene(Window& win, TempGame& game) {
  for (int i = game::kSceneCount - 1; i >= 0; --i) {
    const game::SceneEntry& entry = game::kScenes[static_cast<size_t>(i)];
    SCOPED_TRACE(entry.caption);
    ASSERT_TRUE(win.Select(entry.caption)) << "no option button shows the caption";
    win.ClickApply();
    EXPECT_EQ(win.messages.back(), apply::kDoneMessage);
    EXPECT_EQ(game.Read(game::kActiveSceneFile), SceneBytes(entry.scene_file));
  }
}

}  // namespace veltrask::testing
