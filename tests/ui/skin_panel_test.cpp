/*
 * Drives a SkinPanel over fakes and reads back from them what it did: pictures, messages, focus
 * and questions from the forms, drags and pointer releases from the mover, written files from a
 * temporary game folder. Window builds the panel and starts it; GameWindow also lays out a game to
 * apply to. Input enters at three levels: moves and clicks already assigned to a control, raw
 * pointer events in pixels that the panel must assign itself, and keys. Steps within a test share
 * one panel, so later expectations often depend on what earlier steps left behind.
 */
#include "ui/skin_panel.h"

#include "messages/road.h"
#include "messages/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/fake_forms.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_fs.h"
#include "tests/support/temp_game.h"

namespace veltrask::ui {
namespace {

using testing::FakeForms;
using testing::FakeMover;

// Members are built in the order declared and destroyed in reverse. The place needs the registry
// and the game's file system, and the panel needs the forms, the mover and the place's sources, so
// the panel has to stay last.
struct Window {
  FakeForms forms;
  FakeMover mover;
  testing::FakeRegistry registry;
  testing::TempGame game;
  testing::OnePlace place{registry, game.fs()};
  SkinPanel panel{forms, mover, place.sources};

  // The sizes are in the forms' units, 15 to a pixel, so the defaults give a panel of 464 x 525
  // pixels. The resize hook is set before Start so that a resize during start-up already reaches
  // the panel. It captures this, so a Window must stay where it was built.
  explicit Window(int bg_w = 6960, int bg_h = 7875) : forms(bg_w, bg_h) {
    forms.on_resize = [this] { panel.OnResize(); };
    panel.Start();  // as the toolkit starts it once the controls are built
  }
  Picture Shows(ControlId c) { return forms.PictureOf(c); }
  // The fake's starting picture for a control is 1000 plus its id, so a button's picture tells
  // which holder it was taken from: after a hover, Shows(kApply) equals Of(kApplyOn).
  Picture Of(ControlId holder) { return 1000 + static_cast<Picture>(holder); }
};

TEST(SkinPanel, StartsRestingAtTheBackgroundsSize) {
  // The second size differs from the default in both directions, so a panel that assumed one fixed
  // size would fail here.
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
    EXPECT_EQ(win.forms.focused, kOption1) << "the first focus stop";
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
  // The rows run in order on one window, and a hover face stays until the pointer reaches the
  // background. That is why apply still shows ha while the pointer is over minimize. The
  // background row holds button 2 and not 1, because 1 would also start a drag and the mover must
  // stay idle here.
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
  // The whole mask has to equal 1. The masks 3, 5 and 7 contain that bit together with others and
  // must not drag, so testing the bit alone would be wrong.
  const std::pair<std::int16_t, bool> cases[] = {{0, false}, {1, true},  {2, false}, {3, false},
                                                 {4, false}, {5, false}, {7, false}};
  for (const auto& [buttons, drags] : cases) {
    SCOPED_TRACE(buttons);
    Window win;
    // None of these three controls may start a drag, whatever is held. The first move also gives
    // apply its hover face, so the check after the move over the background shows that the reset
    // happens for all the masks, with or without a drag.
    win.panel.OnMouseMove(kApply, buttons);
    win.panel.OnMouseMove(kLabel8, buttons);
    win.panel.OnMouseMove(kOption1, buttons);
    EXPECT_TRUE(win.mover.calls.empty());
    win.panel.OnMouseMove(kBg, buttons);
    EXPECT_EQ(win.Shows(kApply), win.Of(kApplyDef)) << "resting before the drag";
    const std::vector<std::string> expected =
        drags ? std::vector<std::string>{"release", "move"} : std::vector<std::string>{};
    // The order counts: the pointer has to be released before the mover starts to move the window.
    EXPECT_EQ(win.mover.calls, expected);
  }
}

// Pointer input as a toolkit passes it on, in panel pixels (the window's own
// tests send it through the real toolkits).
TEST(SkinPanel, PointerInputGoesToTheControlThePressBeganOn) {
  enum Kind { kMove, kDown, kUp, kLost };
  struct Event {
    Kind kind;
    int x, y;
    std::int16_t button, buttons;  // the one pressed or released; those held after
  };
  constexpr std::int16_t L = kLeftButton, R = kRightButton, none = 0;
  struct Case {
    const char* name;
    std::vector<Event> events;
    bool minimized, ended;
    std::vector<std::string> journal;  // the mover's calls and the messages, in order
    std::vector<ControlId> hovered;    // the buttons that show their hover face at the end
  };
  // At y 10, minimize is hit at x 400 and closeb from x 424, with the strip at 421 to 423 between
  // them; x 500 lies beyond the 464-pixel panel. A click needs the left button released on the
  // control where the press began. Each row with a press expects exactly one "release", even where
  // two presses occur. In the row with the unseen release, the move with no button held drops
  // closeb's press, so the next press and release click minimize.
  const Case cases[] = {
      {"a click on minimize", {{kDown, 400, 10, L, L}, {kUp, 405, 25, L, none}},
       true, false, {"release"}, {}},
      {"a click on closeb", {{kDown, 425, 10, L, L}, {kUp, 445, 28, L, none}},
       false, true, {"release"}, {}},
      {"pressed on minimize, released on closeb",
       {{kDown, 400, 10, L, L}, {kUp, 425, 10, L, none}}, false, false, {"release"}, {}},
      {"pressed on closeb, released in the strip",
       {{kDown, 425, 10, L, L}, {kUp, 422, 10, L, none}}, false, false, {"release"}, {}},
      {"the right button on closeb", {{kDown, 425, 10, R, R}, {kUp, 425, 10, R, none}},
       false, false, {"release"}, {}},
      {"right pressed first on closeb: the left button's release there is the click",
       {{kDown, 425, 10, R, R}, {kDown, 425, 10, L, R | L}, {kUp, 425, 10, L, R},
        {kUp, 425, 10, R, none}},
       false, true, {"release"}, {}},
      {"pressed on Label1 and moved over bg: the moves stay Label1's",
       {{kDown, 100, 123, L, L}, {kMove, 50, 300, none, L}, {kMove, 60, 310, none, L},
        {kUp, 60, 310, L, none}},
       false, false, {"release"}, {}},
      {"pressed on bg and moved: a drag, which lets the pointer go",
       {{kDown, 50, 300, L, L}, {kMove, 52, 302, none, L}}, false, false, {"release", "move"},
       {}},
      {"pressed on apply, over bg and back: a click, after the pointer is let go",
       {{kDown, 380, 490, L, L}, {kMove, 50, 300, none, L}, {kMove, 380, 490, none, L},
        {kUp, 380, 490, L, none}},
       false, false, {"release", "message"}, {kApply}},
      {"a release the panel did not see: the next move without a button is free",
       {{kDown, 425, 10, L, L}, {kMove, 400, 10, none, none}, {kDown, 400, 10, L, L},
        {kUp, 400, 10, L, none}},
       true, false, {"release"}, {kMinimize}},
      {"the pointer taken away while held: no click",
       {{kDown, 425, 10, L, L}, {kLost, 0, 0, none, none}, {kUp, 425, 10, L, none}},
       false, false, {"release"}, {}},
      {"moves without a button: over minimize, then outside every control",
       {{kMove, 400, 10, none, none}, {kMove, 500, 10, none, none}}, false, false, {},
       {kMinimize}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window win;
    // Messages go into the mover's list so that one sequence shows their order. With separate
    // lists, a message shown before the pointer was released would go unnoticed.
    win.forms.on_message = [&win] { win.mover.calls.push_back("message"); };
    for (const Event& e : c.events) {
      switch (e.kind) {
        case kMove: win.panel.OnPointerMove(e.x, e.y, e.buttons); break;
        case kDown: win.panel.OnPointerDown(e.x, e.y, e.button, e.buttons); break;
        case kUp: win.panel.OnPointerUp(e.x, e.y, e.button, e.buttons); break;
        case kLost: win.panel.OnPointerLost(); break;
      }
    }
    EXPECT_EQ(win.forms.minimized, c.minimized);
    EXPECT_EQ(win.forms.ended, c.ended);
    EXPECT_EQ(win.mover.calls, c.journal);
    // The faces are collected in the order apply, minimize, closeb, and the vectors are compared
    // element by element, so a case with several hovered buttons has to list them in that order.
    std::vector<ControlId> hovered;
    if (win.Shows(kApply) == win.Of(kApplyOn)) hovered.push_back(kApply);
    if (win.Shows(kMinimize) == win.Of(kMinimizeOn)) hovered.push_back(kMinimize);
    if (win.Shows(kCloseb) == win.Of(kCloseOn)) hovered.push_back(kCloseb);
    EXPECT_EQ(hovered, c.hovered);
  }
}

TEST(SkinPanel, MinimiseAndClose) {
  Window win;
  // Puts the hover face on first, so that the check after the click can tell a kept face from one
  // that was reset.
  win.panel.OnMouseMove(kMinimize, 0);
  win.panel.OnClick(kMinimize);
  EXPECT_TRUE(win.forms.minimized);
  EXPECT_FALSE(win.forms.ended);
  EXPECT_EQ(win.Shows(kMinimize), win.Of(kMinimizeOn)) << "keeps its hover face";

  // Taken just before the close so that the comparison afterwards shows closing leaves the game's
  // files alone.
  const auto before = win.game.Snapshot();
  win.panel.OnClick(kCloseb);
  EXPECT_TRUE(win.forms.ended);
  EXPECT_TRUE(win.forms.messages.empty());
  EXPECT_EQ(win.game.Snapshot(), before);
}

TEST(SkinPanel, ClicksElsewhereDoNothing) {
  Window win;
  // Read after Start, whose own assignments must not count against the clicks below.
  const int assignments = win.forms.assignments;
  for (ControlId c : {kLabel9, kLabel1, kOption2, kBg, kImage1}) win.panel.OnClick(c);
  EXPECT_EQ(win.forms.assignments, assignments);
  EXPECT_FALSE(win.forms.ended || win.forms.minimized);
  EXPECT_TRUE(win.forms.messages.empty());
}

TEST(SkinPanel, ApplyWithoutASelectionAsksForOne) {
  Window win;
  // The game is complete and registered, so the missing selection is the one thing that can stop
  // Apply. The empty registry call list below then shows that the selection is checked before the
  // game is looked for.
  win.game.WriteScenes();
  win.registry.AddKey(registry::kLocalMachine, testing::kGameSubkey);
  win.registry.Set(registry::kLocalMachine, testing::kGameSubkey, "Install Dir",
                   testing::FakeRegistry::String(win.game.install_dir()));
  const auto before = win.game.Snapshot();

  win.panel.OnClick(kApply);
  EXPECT_EQ(win.forms.messages, std::vector<std::string>{messages::kSelectFirstMessage});
  EXPECT_FALSE(win.forms.ended);
  EXPECT_TRUE(win.registry.calls.empty());
  EXPECT_EQ(win.game.Snapshot(), before);

  // The same window goes on after the refusal. Option2 stands for CAR_LOT.BIN, whose bytes must
  // end up in PlatformCrib.BIN, and the folder used is left in the caption of kBufferLbl.
  win.forms.selected = kOption2;
  win.panel.OnClick(kApply);
  EXPECT_EQ(win.forms.messages.back(), "Operations done.");
  EXPECT_TRUE(win.forms.ended);
  EXPECT_EQ(win.forms.captions[kBufferLbl], win.game.platforms_dir());
  EXPECT_EQ(win.game.Read("PlatformCrib.BIN"), testing::SceneBytes("CAR_LOT.BIN"));
}

// What the window shows names a folder below the home as "~"; the folder
// picker gets its start and its places as they are.
TEST(SkinPanel, ShowsTheHomeAsTilde) {
  Window win;
  // The home is set after the panel was built and started, so this relies on the panel reading its
  // sources when it shows text and not keeping an earlier copy.
  win.place.sources.home = "/home/p";
  std::string folder;
  int index = 0;
  win.panel.ShowMessage("Could not copy\n/home/p/.wine/drive_c/NFS");
  win.panel.AskYesNo("The folder chosen (in the Wine prefix /home/p/.wine)");
  win.panel.PickFolder("/home/p/Games", {"/home/p/.wine"}, &folder);
  // A line is shown as its label, a colon and its folder, with the home shortened inside it:
  // "Wine" and "/home/p/.wine/drive_c/NFS" become "Wine: ~/.wine/drive_c/NFS". The folder "/mnt/x"
  // is not below the home and stays whole.
  win.panel.ChooseLine("Which one (below /home/p)?",
                       {{"Wine", "/home/p/.wine/drive_c/NFS"}, {"D", "/mnt/x"}}, &index);
  EXPECT_EQ(win.forms.messages,
            std::vector<std::string>{"Could not copy\n~/.wine/drive_c/NFS"});
  EXPECT_EQ(win.forms.asked,
            (std::vector<std::string>{"yes/no: The folder chosen (in the Wine prefix ~/.wine)",
                                      "pick: /home/p/Games", "choose: Which one (below ~)?"}));
  EXPECT_EQ(win.forms.lines, (std::vector<std::string>{"Wine: ~/.wine/drive_c/NFS", "D: /mnt/x"}));
  EXPECT_EQ(win.forms.places, std::vector<std::string>{"/home/p/.wine"});
}

// The window always asks: what the toolkit answers becomes kAccepted (with the
// folder or line) or kDeclined, and a declined answer leaves the outputs alone.
TEST(SkinPanel, PassesTheToolkitsAnswersOn) {
  Window win;
  std::string folder = "unchanged";
  // Neither a valid index nor the usual -1 for none, so any write on a declined answer would show.
  int index = -7;
  EXPECT_EQ(win.panel.AskYesNo("Choose?"), apply::Reply::kDeclined);
  EXPECT_EQ(win.panel.PickFolder("C:\\Games", {}, &folder), apply::Reply::kDeclined);
  EXPECT_EQ(win.panel.ChooseLine("Which?", {{"", "a"}, {"", "b"}}, &index), apply::Reply::kDeclined);
  EXPECT_EQ(folder, "unchanged");
  EXPECT_EQ(index, -7);

  win.forms.yes = true;
  win.forms.folder = "D:\\Racing";
  win.forms.line = 1;
  EXPECT_EQ(win.panel.AskYesNo("Choose?"), apply::Reply::kAccepted);
  EXPECT_EQ(win.panel.PickFolder("C:\\Games", {}, &folder), apply::Reply::kAccepted);
  EXPECT_EQ(win.panel.ChooseLine("Which?", {{"", "a"}, {"", "b"}}, &index), apply::Reply::kAccepted);
  EXPECT_EQ(folder, "D:\\Racing");
  EXPECT_EQ(index, 1);
  // Both rounds appear in full: an earlier No is not remembered, and the same question is put
  // again.
  EXPECT_EQ(win.forms.asked,
            (std::vector<std::string>{"yes/no: Choose?", "pick: C:\\Games", "choose: Which?",
                                      "yes/no: Choose?", "pick: C:\\Games", "choose: Which?"}));
}

TEST(SkinPanel, WhatEachKeyDoes) {
  struct Case {
    Key key;
    KeyModifiers modifiers;  // alt, ctrl, shift
    KeyAction action;
  };
  const KeyModifiers alt{true, false, false}, ctrl{false, true, false}, shift{false, false, true};
  // Ctrl cancels every key listed with it, and Alt every key but the letter A, which needs it.
  // Shift reverses Tab and otherwise changes nothing. AltGr arrives as Ctrl and Alt together, so
  // Alt+A has to exclude Ctrl or typing with AltGr would apply.
  const Case cases[] = {
      {Key::kEnter, {}, KeyAction::kApply},
      {Key::kEnter, shift, KeyAction::kApply},
      {Key::kEnter, alt, KeyAction::kNone},
      {Key::kEnter, ctrl, KeyAction::kNone},
      {Key::kLetterA, alt, KeyAction::kApply},
      {Key::kLetterA, {true, false, true}, KeyAction::kApply},  // Alt+Shift+A
      {Key::kLetterA, {}, KeyAction::kNone},                    // a plain a
      {Key::kLetterA, {true, true, false}, KeyAction::kNone},   // AltGr+A
      {Key::kTab, {}, KeyAction::kFocusNext},
      {Key::kTab, shift, KeyAction::kFocusPrevious},
      {Key::kTab, ctrl, KeyAction::kNone},
      {Key::kTab, alt, KeyAction::kNone},
      {Key::kDown, {}, KeyAction::kSelectNext},
      {Key::kRight, shift, KeyAction::kSelectNext},
      {Key::kUp, {}, KeyAction::kSelectPrevious},
      {Key::kLeft, shift, KeyAction::kSelectPrevious},
      {Key::kDown, ctrl, KeyAction::kNone},
      {Key::kUp, alt, KeyAction::kNone},
      {Key::kOther, {}, KeyAction::kNone},                      // Space, Escape: the buttons'
      {Key::kOther, alt, KeyAction::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.key)) + (c.modifiers.alt ? " alt" : "") +
                 (c.modifiers.ctrl ? " ctrl" : "") + (c.modifiers.shift ? " shift" : ""));
    EXPECT_EQ(ActionForKey(c.key, c.modifiers), c.action);
  }
}

// The moves go from the focused option button, or from none: forward to the
// first, back to the last. The focus frame shows from the first move on. Tab
// and the arrows are kept from the toolkit also where they do nothing.
TEST(SkinPanel, KeysMoveTheFocusFromWhereItIs) {
  const KeyModifiers ctrl{false, true, false};
  struct Case {
    const char* name;
    int focused;  // before the key; -1: none
    Key key;
    KeyModifiers modifiers;
    int focused_after, selected_after;  // -1: none
  };
  // Tab moves the focus and leaves the selection alone, while an arrow also selects the button it
  // reaches. With Ctrl held neither moves anything, yet OnKey must still return true.
  const Case cases[] = {
      {"Tab from none", -1, Key::kTab, {}, kOption1, -1},
      {"Shift+Tab from none", -1, Key::kTab, {false, false, true}, kOption6, -1},
      {"Down from none", -1, Key::kDown, {}, kOption1, kOption1},
      {"Up from none", -1, Key::kUp, {}, kOption6, kOption6},
      {"Up from Option3", kOption3, Key::kUp, {}, kOption2, kOption2},
      {"Ctrl+Tab", kOption3, Key::kTab, ctrl, kOption3, -1},
      {"Ctrl+Left", kOption3, Key::kLeft, ctrl, kOption3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window win;
    EXPECT_FALSE(win.forms.focus_shown) << "at start-up";
    // Start-up leaves the focus on Option1, so each case sets its own starting point, also when
    // that is none.
    win.forms.focused = c.focused;
    EXPECT_TRUE(win.panel.OnKey(c.key, c.modifiers));
    EXPECT_EQ(win.forms.focused, c.focused_after);
    EXPECT_EQ(win.forms.selected, c.selected_after);
    // A changed focus can stand for "the frame is shown" because no row moves the focus back onto
    // the button it started from.
    EXPECT_EQ(win.forms.focus_shown, c.focused_after != c.focused);
  }
}

// The registry key exists but has no "Install Dir" value until SetInstallDir is called. An Apply
// before that call finds no game and leads to the not-found question, which the declining test
// depends on.
struct GameWindow : Window {
  GameWindow() {
    game.WriteScenes();
    registry.AddKey(registry::kLocalMachine, testing::kGameSubkey);
  }
  void SetInstallDir() {
    registry.Set(registry::kLocalMachine, testing::kGameSubkey, "Install Dir",
                 testing::FakeRegistry::String(game.install_dir()));
  }
};

// Enter and Alt+A are Apply's click: the selected scene installed, the closing
// message, the end; without a selection, the request for one.
TEST(SkinPanel, TheKeyboardApplies) {
  const KeyModifiers alt{true, false, false};
  for (const auto& [key, modifiers] : {std::pair{Key::kEnter, KeyModifiers{}},
                                       std::pair{Key::kLetterA, alt}}) {
    SCOPED_TRACE(modifiers.alt ? "Alt+A" : "Enter");
    GameWindow win;
    win.SetInstallDir();
    // A plain A must be left to the toolkit and must not apply. Had it applied, the list checked
    // below would hold two requests for a selection instead of one.
    EXPECT_FALSE(win.panel.OnKey(Key::kLetterA, {}));
    EXPECT_TRUE(win.panel.OnKey(key, modifiers));
    EXPECT_EQ(win.forms.messages, std::vector<std::string>{messages::kSelectFirstMessage});
    EXPECT_FALSE(win.forms.ended);

    win.forms.selected = kOption3;
    EXPECT_TRUE(win.panel.OnKey(key, modifiers));
    // The earlier request for a selection is still in the list, so the closing message is looked
    // for at its end.
    EXPECT_EQ(win.forms.messages.back(), "Operations done.");
    EXPECT_TRUE(win.forms.ended);
    EXPECT_EQ(win.game.Read("PlatformCrib.BIN"), testing::SceneBytes("CAREER_SAFEHOUSE.BIN"));
  }
}

// Another run holding the game's folder all the time Apply waits for it is a
// way back too: the window says so and stays, nothing is written, the
// selection is kept, and once the folder is free the next Apply works.
TEST(SkinPanel, AFolderHeldByAnotherRunLeavesTheWindow) {
  GameWindow win;
  win.SetInstallDir();
  // Keeps the wait for the held folder short, since this Apply is meant to run out of patience.
  win.panel.lock_patience = std::chrono::milliseconds(50);
  win.forms.selected = kOption2;
  const auto before = win.game.Snapshot();
  {
    // The lock lives as long as this pointer, so the inner block has to close before the second
    // Apply; otherwise that one would find the folder busy too.
    std::unique_ptr<files::FolderLock> other_run;
    ASSERT_TRUE(win.game.fs().LockFolder(win.game.platforms_dir(), &other_run).ok());
    win.panel.OnClick(kApply);
  }
  EXPECT_EQ(win.forms.messages,
            std::vector<std::string>{messages::FolderBusyMessage(win.game.platforms_dir())});
  EXPECT_FALSE(win.forms.ended);
  EXPECT_FALSE(win.forms.busy);
  // The first snapshot was taken before the other run's lock and this one after its release, so a
  // file left behind by the locking would show as well as one written by Apply.
  EXPECT_EQ(win.game.Snapshot(), before);
  EXPECT_EQ(win.forms.selected, kOption2);

  win.panel.OnClick(kApply);
  EXPECT_EQ(win.forms.messages.back(), "Operations done.");
  EXPECT_TRUE(win.forms.ended);
  EXPECT_EQ(win.game.Read("PlatformCrib.BIN"), testing::SceneBytes("CAR_LOT.BIN"));
}

// No to the not-found question, or Cancel in the folder picker, is the way
// back: the window stays with its selection, nothing is written, and the next
// Apply works. The pointer shows the work from the click to each box and
// after it, and is the usual one in every box.
TEST(SkinPanel, DecliningReturnsToTheWindow) {
  struct Case {
    const char* name;
    bool yes;  // to the not-found question; then Cancel in the picker
    std::vector<std::string> journal;
  };
  // Each box is enclosed by "idle" before it and "busy" after it, and the last "idle" is the end
  // of Apply. Answering yes leads on to the picker, which adds "pick", "busy", "idle".
  const Case cases[] = {
      {"No", false, {"busy", "idle", "yes/no", "busy", "idle"}},
      {"Cancel in the picker", true,
       {"busy", "idle", "yes/no", "busy", "idle", "pick", "busy", "idle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWindow win;
    win.forms.selected = kOption2;
    // The fake's folder is left unset, so its picker answers as cancelled once the question has
    // been accepted.
    win.forms.yes = c.yes;
    const auto before = win.game.Snapshot();

    win.panel.OnClick(kApply);
    EXPECT_EQ(win.forms.journal, c.journal);
    EXPECT_FALSE(win.forms.ended);
    EXPECT_FALSE(win.forms.busy);
    EXPECT_TRUE(win.forms.messages.empty());
    EXPECT_EQ(win.forms.captions.count(kBufferLbl), 0u) << "no folder was found";
    EXPECT_EQ(win.game.Snapshot(), before);
    EXPECT_EQ(win.forms.selected, kOption2);

    // Emptied so that the next comparison starts at the second click. The value is added to the
    // registry only now, so the same panel has to look for the game again on each Apply.
    win.forms.journal.clear();
    win.SetInstallDir();
    win.panel.OnClick(kApply);
    // The last "idle" comes after "end": Apply still resets the pointer once it has asked for the
    // end, so the forms must remain usable until the click handler returns.
    EXPECT_EQ(win.forms.journal,
              (std::vector<std::string>{"busy", "idle", "message", "busy", "end", "idle"}));
    EXPECT_EQ(win.game.Read("PlatformCrib.BIN"), testing::SceneBytes("CAR_LOT.BIN"));
  }
}

}  // namespace
}  // namespace veltrask::ui
