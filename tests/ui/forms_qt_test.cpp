// The Linux window itself: the real SkinWindow on Qt's offscreen platform,
// driven by pointer events as a user's arrive. Message boxes and the end of the
// program go to recorders (SkinWindow::Outlets), so nothing blocks or exits.
#include "ui/forms_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QCursor>
#include <QMouseEvent>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "registry/registry_wine.h"
#include "apply/messages.h"
#include "locate/places_wine.h"
#include "swap/scene_swap.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_fs.h"
#include "tests/support/temp_game.h"
#include "ui/skin_panel.h"

namespace veltrask::ui {
namespace {

// The window, shown, with recorders for its dialogs and its end. Questions
// take the answers queued for them (none left: No, Cancel).
struct ShownWindow {
  explicit ShownWindow(locate::LocatorSources& sources) : window(sources, Recorders()) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  SkinWindow::Outlets Recorders() {
    SkinWindow::Outlets o;
    o.show_message = [this](const std::string& text) { messages.push_back(text); };
    o.ask_yes_no = [this](const std::string& text) {
      asked.push_back("yes/no: " + text);
      return Take(yes_no);
    };
    o.pick_folder = [this](const std::string& start) {
      asked.push_back("pick: " + start);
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

  QWidget* panel() { return window.panel(); }
  std::string Shows(ControlId control) { return window.PictureShown(control); }

  // A pointer move with no button held, as the window system delivers it: to
  // the widget under the pointer.
  void Hover(QPoint at) { QTest::mouseMove(panel(), at); }

  void Click(QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(panel(), button, {}, press);
    QTest::mouseRelease(panel(), button, {}, release);
  }

  // Pointer events at a screen position with the given buttons held after the
  // event, which QTest::mouseMove cannot send. They go to the panel, which holds
  // the pointer while a button that was pressed on it is down.
  void Send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, panel()->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(panel(), &event);
    QApplication::processEvents();
  }

  std::vector<std::string> messages;
  std::vector<std::string> asked;
  std::vector<bool> yes_no;
  std::vector<std::optional<std::string>> folders;
  std::vector<std::optional<int>> lines_chosen;
  int ends = 0;
  SkinWindow window;
};

// Most tests never reach the registry or the disk; these record it if they do.
class SkinWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<ShownWindow> Open() { return std::make_unique<ShownWindow>(place_.sources); }

  testing::FakeRegistry registry_;
  testing::TempGame game_;
  testing::RecordingFs fs_{game_.fs(), game_.platforms_dir()};
  testing::OnePlace place_{registry_, fs_};
};

// A picture as the program decodes it from its built-in JPEG.
QImage Decoded(const char* file) {
  return QImage(QStringLiteral(":/assets/") + file).convertToFormat(QImage::Format_RGB32);
}

QRect BoxOf(ControlId control) {
  const ControlSpec& c = kPanelControls[control];
  return QRect(c.left / kTwipsPerPixel, c.top / kTwipsPerPixel, c.width / kTwipsPerPixel,
               c.height / kTwipsPerPixel);
}

// The largest difference in one colour channel between the frame in `area` and
// `picture` from `origin` on, leaving out the pixels inside `except`.
int MaxDifference(const QImage& frame, QRect area, const QImage& picture, QPoint origin,
                  QRect except = {}) {
  int worst = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (except.contains(x, y)) continue;
      const QRgb a = frame.pixel(x, y);
      const QRgb b = picture.pixel(x - area.left() + origin.x(), y - area.top() + origin.y());
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  }
  return worst;
}

TEST_F(SkinWindowTest, StartsRestingAndCentredAtTheBackgroundsSize) {
  auto win = Open();
  EXPECT_EQ(win->Shows(kApply), "apply_def.jpg");
  EXPECT_EQ(win->Shows(kMinimize), "minimize_def.jpg");
  EXPECT_EQ(win->Shows(kCloseb), "close_def.jpg");

  const QImage bg = Decoded("bg.jpg");
  ASSERT_FALSE(bg.isNull());
  EXPECT_EQ(win->window.size(), bg.size());
  EXPECT_EQ(win->panel()->geometry(), QRect(QPoint(0, 0), bg.size()));
  const QPoint offset =
      win->window.frameGeometry().center() - win->window.screen()->geometry().center();
  EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << "," << offset.y();

  EXPECT_TRUE(win->window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(win->window.windowTitle().toStdString(), "Veltrask");
  EXPECT_FALSE(win->window.windowIcon().isNull());

  // The option buttons: none selected, Tab goes from Option1 to Option6.
  std::vector<std::string> chain, expected;
  for (QWidget* w = win->window.nextInFocusChain(); w != &win->window; w = w->nextInFocusChain()) {
    if (auto* button = qobject_cast<QRadioButton*>(w)) {
      chain.push_back(button->text().toStdString());
      EXPECT_FALSE(button->isChecked()) << chain.back();
    }
  }
  for (int i = 0; i < game::kSceneCount; ++i) {
    expected.push_back(kPanelControls[OptionControl(i)].text);
  }
  EXPECT_EQ(chain, expected);
}

TEST_F(SkinWindowTest, HoverFacesFollowThePointer) {
  struct Step {
    const char* over;
    QPoint at;
    bool apply, minimize, closeb;  // showing the hover face
  };
  const Step steps[] = {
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
  auto win = Open();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.over);
    win->Hover(s.at);
    EXPECT_EQ(win->Shows(kApply), s.apply ? "apply_on.jpg" : "apply_def.jpg");
    EXPECT_EQ(win->Shows(kMinimize), s.minimize ? "minimize_on.jpg" : "minimize_def.jpg");
    EXPECT_EQ(win->Shows(kCloseb), s.closeb ? "close_on.jpg" : "close_def.jpg");
  }
  EXPECT_TRUE(registry_.calls.empty());
  EXPECT_TRUE(fs_.calls.empty());
}

TEST_F(SkinWindowTest, DragsTheWindowOnlyWithTheLeftButtonAloneOnTheBackground) {
  struct Case {
    const char* name;
    QPoint start;            // panel pixels
    Qt::MouseButtons held;   // pressed there, in the order left, right, middle
    bool drags;
  };
  const Case cases[] = {
      {"left alone on bg", {50, 300}, Qt::LeftButton, true},
      {"right on bg", {50, 300}, Qt::RightButton, false},
      {"middle on bg", {50, 300}, Qt::MiddleButton, false},
      {"left and right on bg", {50, 300}, Qt::LeftButton | Qt::RightButton, false},
      {"left and middle on bg", {50, 300}, Qt::LeftButton | Qt::MiddleButton, false},
      {"no button on bg", {50, 300}, Qt::NoButton, false},
      {"left alone on apply", {380, 490}, Qt::LeftButton, false},
      {"left alone on Label1", {100, 120}, Qt::LeftButton, false},
      {"left alone again on bg", {200, 500}, Qt::LeftButton, true},
  };
  auto win = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint before = win->window.pos();
    const QPoint start = win->panel()->mapToGlobal(c.start);
    Qt::MouseButtons down;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      if (!(c.held & b)) continue;
      down |= b;
      win->Send(QEvent::MouseButtonPress, start, b, down);
    }
    win->Send(QEvent::MouseMove, start + QPoint(2, 2), Qt::NoButton, down);
    win->Send(QEvent::MouseMove, start + QPoint(8, 6), Qt::NoButton, down);
    const QPoint expected = before + (c.drags ? QPoint(6, 4) : QPoint(0, 0));
    EXPECT_EQ(win->window.pos(), expected);

    for (Qt::MouseButton b : {Qt::MiddleButton, Qt::RightButton, Qt::LeftButton}) {
      if (!(down & b)) continue;
      down &= ~b;
      win->Send(QEvent::MouseButtonRelease, start + QPoint(8, 6), b, down);
    }
    win->Send(QEvent::MouseMove, start + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(win->window.pos(), expected) << "the drag ends with the left button";
  }
  // Pressed and released on apply: a click, with no scene selected.
  EXPECT_EQ(win->messages, std::vector<std::string>{kSelectFirstMessage});
  EXPECT_EQ(win->ends, 0);
  EXPECT_TRUE(registry_.calls.empty());
}

// Records the last pointer event that reached any widget of the program.
struct PointerSeen : QObject {
  PointerSeen() { qApp->installEventFilter(this); }
  ~PointerSeen() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
      type = t;
      global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    }
    return false;
  }
  QEvent::Type type = QEvent::None;
  QPoint global;
};

// Left-button pointer input at a screen position. On X11 it is real input,
// made by the X server's test extension (xdotool), and the call returns once
// the program has received it; elsewhere it goes in through the QWindow, as
// the platform delivers it. Either way Qt routes it: to the widget under the
// pointer, or to the one that a held button went down on.
void Pointer(QWidget& window, QEvent::Type type, QPoint global) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    PointerSeen seen;
    const bool already_there = type == QEvent::MouseMove && QCursor::pos() == global;
    const QString x = QString::number(global.x()), y = QString::number(global.y());
    const QStringList args = type == QEvent::MouseMove ? QStringList{"mousemove", x, y}
                             : type == QEvent::MouseButtonPress ? QStringList{"mousedown", "1"}
                                                                 : QStringList{"mouseup", "1"};
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
    if (already_there) return;  // a move to where the pointer is makes no event
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.type == type && seen.global == global; }, 5000))
        << "no pointer event at " << x.toStdString() << "," << y.toStdString();
    return;
  }
  QWindow* handle = window.windowHandle();
  const QPoint local = handle->mapFromGlobal(global);
  if (type == QEvent::MouseButtonPress) QTest::mousePress(handle, Qt::LeftButton, {}, local);
  if (type == QEvent::MouseButtonRelease) QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
  if (type == QEvent::MouseMove) QTest::mouseMove(handle, local);
  QApplication::processEvents();
}

TEST_F(SkinWindowTest, ADragMovesTheWindowOnlyWhenThePressBeganOnTheBackground) {
  struct Case {
    const char* kind;
    QPoint press;  // panel pixels at start-up
    bool drags;
  };
  const Case cases[] = {
      {"label Label1", {100, 123}, false},   {"label Label9", {100, 452}, false},
      {"decorative Image2", {30, 5}, false}, {"button apply", {380, 490}, false},
      {"button minimize", {400, 10}, false}, {"option Option1", {70, 190}, false},
      {"bg", {290, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto win = Open();
    const QPoint origin = win->window.pos();
    const QPoint bg = win->panel()->mapToGlobal(QPoint(300, 60));  // clear of every control
    Pointer(win->window, QEvent::MouseMove, win->panel()->mapToGlobal(c.press));
    Pointer(win->window, QEvent::MouseButtonPress, win->panel()->mapToGlobal(c.press));
    // Onto bg (where a drag starts), then on by (20, 14).
    for (QPoint step : {QPoint(0, 0), QPoint(10, 7), QPoint(20, 14)}) {
      Pointer(win->window, QEvent::MouseMove, bg + step);
    }
    Pointer(win->window, QEvent::MouseButtonRelease, bg + QPoint(20, 14));
    EXPECT_EQ(win->window.pos(), origin + (c.drags ? QPoint(20, 14) : QPoint(0, 0)));
    EXPECT_FALSE(win->window.isMinimized());
    EXPECT_TRUE(win->messages.empty());
  }
}

TEST_F(SkinWindowTest, TabVisitsTheOptionButtonsInOrderAndWraps) {
  auto win = Open();
  win->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window));
  const auto focused = [] {
    auto* button = qobject_cast<QRadioButton*>(QApplication::focusWidget());
    return button ? button->text().toStdString() : std::string("(no option button)");
  };
  const auto option = [](int n) { return std::string(kPanelControls[OptionControl(n - 1)].text); };
  EXPECT_EQ(focused(), option(1)) << "at start-up";
  struct Step {
    Qt::Key key;
    int to;
  };
  const Step steps[] = {{Qt::Key_Tab, 2}, {Qt::Key_Tab, 3},     {Qt::Key_Tab, 4},
                        {Qt::Key_Tab, 5}, {Qt::Key_Tab, 6},     {Qt::Key_Tab, 1},
                        {Qt::Key_Backtab, 6}, {Qt::Key_Backtab, 5}};
  for (const Step& s : steps) {
    SCOPED_TRACE(option(s.to));
    QTest::keyClick(QApplication::focusWidget(), s.key,
                    s.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(focused(), option(s.to));
  }
  for (auto* b : win->panel()->findChildren<QRadioButton*>()) {
    EXPECT_FALSE(b->isChecked()) << b->text().toStdString() << " selected by Tab";
  }
}

TEST_F(SkinWindowTest, FixedSizeNoMaximiseAndNamedPictureButtons) {
  auto win = Open();
  const QSize bg = Decoded("bg.jpg").size();
  EXPECT_EQ(win->window.minimumSize(), bg);
  EXPECT_EQ(win->window.maximumSize(), bg);
  EXPECT_FALSE(win->window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  // Each picture button's name, on a widget over it that takes neither the
  // pointer nor the focus.
  struct Named {
    ControlId control;
    const char* name;
  };
  for (const Named& n : {Named{kApply, "Apply"}, Named{kMinimize, "Minimize"},
                         Named{kCloseb, "Close"}}) {
    SCOPED_TRACE(n.name);
    QWidget* found = nullptr;
    for (QWidget* w : win->panel()->findChildren<QWidget*>()) {
      if (w->accessibleName() == QLatin1String(n.name)) found = w;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->geometry(), BoxOf(n.control));
    EXPECT_TRUE(found->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(found->focusPolicy(), Qt::NoFocus);
  }
}

// What the window manager reads on X11: the Motif hints (no decorations;
// move, minimise and close allowed, resize and maximise not) and the size
// hints (minimum = maximum = the background's size). Runs on the xcb platform
// only (the forms_qt_x11 test, on the suite's virtual display).
TEST_F(SkinWindowTest, WindowManagerHintsOnX11) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X11";
  auto win = Open();
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* c = x11->connection();
  const auto property = [&](const char* name, xcb_atom_t type) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    std::vector<std::uint32_t> values;
    if (!atom) return values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(win->window.winId()), atom->atom, type ? type : atom->atom, 0, 32),
        nullptr);
    if (reply) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
      std::free(reply);
    }
    std::free(atom);
    return values;
  };
  const std::vector<std::uint32_t> motif = property("_MOTIF_WM_HINTS", 0);
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0] & 3, 3u) << "functions and decorations given";
  EXPECT_EQ(motif[1], 0x4u | 0x8u | 0x20u) << "move, minimise, close";
  EXPECT_EQ(motif[2], 0u) << "no decorations";
  // WM_SIZE_HINTS: flags, 4 obsolete fields, min width/height (5, 6), max (7, 8).
  const std::vector<std::uint32_t> size = property("WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
  ASSERT_GE(size.size(), 9u);
  const QSize bg = Decoded("bg.jpg").size();
  EXPECT_TRUE(size[0] & 0x10 && size[0] & 0x20) << "minimum and maximum size given";
  EXPECT_EQ(QSize(int(size[5]), int(size[6])), bg);
  EXPECT_EQ(QSize(int(size[7]), int(size[8])), bg);
}

TEST_F(SkinWindowTest, MinimisesAndClosesOnAClickOfTheirButtons) {
  struct Case {
    const char* name;
    QPoint press, release;
    Qt::MouseButton button;
    bool minimized;
    int ends;
  };
  const Case cases[] = {
      {"minimize", {400, 10}, {405, 25}, Qt::LeftButton, true, 0},
      {"closeb", {425, 10}, {445, 28}, Qt::LeftButton, false, 1},
      {"pressed on minimize, released on closeb", {400, 10}, {425, 10}, Qt::LeftButton, false, 0},
      {"pressed on closeb, released in the strip", {425, 10}, {422, 10}, Qt::LeftButton, false, 0},
      {"right button on minimize", {400, 10}, {400, 10}, Qt::RightButton, false, 0},
      {"right button on closeb", {425, 10}, {425, 10}, Qt::RightButton, false, 0},
      {"middle button on closeb", {425, 10}, {425, 10}, Qt::MiddleButton, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto win = Open();
    win->Click(c.press, c.release, c.button);
    EXPECT_EQ(win->window.isMinimized(), c.minimized);
    EXPECT_EQ(win->ends, c.ends);
    EXPECT_TRUE(win->messages.empty());
  }
  EXPECT_TRUE(registry_.calls.empty());
  EXPECT_TRUE(fs_.calls.empty());
}

TEST_F(SkinWindowTest, ToolTipsFromTheTable) {
  struct Case {
    QPoint at;
    const char* tip;  // "": none
  };
  const Case cases[] = {
      {{400, 10}, "Minimze to taskbar"},
      {{50, 300}, ""},
      {{425, 10}, "Cancel & Exit"},
      {{380, 490}, ""},
      {{100, 452}, "Pls send a mail if you wanna apply to hiring."},
      {{100, 123}, ""},
  };
  auto win = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    QHelpEvent help(QEvent::ToolTip, c.at, win->panel()->mapToGlobal(c.at));
    QApplication::sendEvent(win->panel(), &help);
    if (*c.tip) {
      EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
    } else {
      EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
    }
  }
}

TEST_F(SkinWindowTest, RendersTheBackgroundWithTheRestingFacesOnIt) {
  auto win = Open();
  const QImage frame = win->panel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage bg = Decoded("bg.jpg");
  ASSERT_EQ(frame.size(), bg.size());
  // For tools/side_by_side.py, beside the Windows build's frame.
  frame.save(QStringLiteral(VELTRASK_SCREENSHOT));

  // JPEG pixels drawn unscaled come out unchanged; a little room for rounding.
  constexpr int kTolerance = 2;
  struct Area {
    const char* what;
    QRect area;
  };
  const Area bare[] = {
      {"the title band where the hidden faces are held", QRect(220, 0, 176, 34)},
      {"the strip between minimize and closeb", QRect(421, 0, 3, 30)},
      {"where the hidden apply faces are held", QRect(11, 470, 357, 44)},
      {"the hidden buffer label", BoxOf(kBufferLbl)},
      {"the bottom right corner", QRect(444, 509, 20, 16)},
  };
  for (const Area& a : bare) {
    SCOPED_TRACE(a.what);
    EXPECT_LE(MaxDifference(frame, a.area, bg, a.area.topLeft()), kTolerance);
  }

  struct Face {
    ControlId control;
    const char* picture;
    QRect covered;  // by a control in front of it
  };
  const Face faces[] = {
      {kApply, "apply_def.jpg", {}},       {kMinimize, "minimize_def.jpg", {}},
      {kCloseb, "close_def.jpg", {}},      {kImage2, "Image2.jpg", BoxOf(kImage3)},
      {kImage4, "Image4.jpg", {}},         {kImage1, "Image1.jpg", {}},
  };
  for (const Face& f : faces) {
    SCOPED_TRACE(f.picture);
    const QImage picture = Decoded(f.picture);
    ASSERT_FALSE(picture.isNull());
    const QRect at(BoxOf(f.control).topLeft(), picture.size());
    EXPECT_LE(MaxDifference(frame, at, picture, {0, 0}, f.covered), kTolerance);
  }

  // Image3 fills its box by whole pixels, to its edges, behind Image1.
  const QRect plate = BoxOf(kImage3);
  const QImage stretched = Decoded("Image3.jpg").scaled(plate.size(), Qt::IgnoreAspectRatio,
                                                        Qt::FastTransformation);
  EXPECT_LE(MaxDifference(frame, plate, stretched, {0, 0}, BoxOf(kImage1)), kTolerance);

  // Labels: text in Label1's box; Label9's in red.
  int text = 0, red = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const QRgb p = frame.pixel(x, y), b = bg.pixel(x, y);
      if (BoxOf(kLabel1).contains(x, y) && std::abs(qGray(p) - qGray(b)) > 96) ++text;
      if (BoxOf(kLabel9).contains(x, y) && qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110 &&
          std::abs(qRed(p) - qRed(b)) + std::abs(qGreen(p) - qGreen(b)) > 60) {
        ++red;
      }
    }
  }
  EXPECT_GT(text, 30);
  EXPECT_GT(red, 10);

  // The option buttons stand on white, past the end of their captions.
  const QRect option2 = BoxOf(kOption2);
  EXPECT_EQ(frame.pixel(option2.right() - 1, option2.center().y()), qRgb(255, 255, 255));
}

// system.reg's spelling of a string: backslashes and quotes escaped, every
// UTF-16 unit above 127 as "\x" and its hex digits, four of them when a hex
// digit follows.
std::string RegString(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == '\\' || u == '"') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 128) {
      out += static_cast<char>(u);
    } else {
      const bool hex_follows = i + 1 < units.size() && units[i + 1] < 128 &&
                               std::isxdigit(static_cast<unsigned char>(units[i + 1]));
      char escape[8];
      std::snprintf(escape, sizeof escape, hex_follows ? "\\x%04x" : "\\x%x", unsigned{u});
      out += escape;
    }
  }
  return out;
}

// A 64-bit prefix in which the game's 32-bit installer wrote its folder.
void WriteSystemReg(const std::string& prefix, const std::string& install_dir) {
  std::ofstream reg(prefix + "/system.reg", std::ios::binary);
  reg << "WINE REGISTRY Version 2\n"
         ";; All keys relative to \\\\Machine\n\n"
         "#arch=win64\n\n"
         "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted] 1700000000\n"
         "#time=1d9d0a1b2c3d4e5\n"
         "\"Install Dir\"=\""
      << RegString(install_dir) << "\"\n";
}

TEST(SkinWindowApply, InstallsTheSelectedSceneInAWinePrefix) {
  testing::TempGame game;
  game.WriteScenes();
  WriteSystemReg(game.wine_prefix(), game.install_dir());
  locate::WinePlaces places;
  locate::LocatorSources sources;
  sources.default_prefix = game.wine_prefix();
  sources.registry = &places;
  sources.files = &places;
  ShownWindow win(sources);
  const QPoint apply(400, 495);

  const auto before = game.Snapshot();
  win.Click(apply, apply);
  EXPECT_EQ(win.messages, std::vector<std::string>{kSelectFirstMessage});
  EXPECT_EQ(win.ends, 0);
  EXPECT_EQ(game.Snapshot(), before);

  QRadioButton* car_lot = nullptr;
  for (auto* b : win.panel()->findChildren<QRadioButton*>()) {
    if (b->text() == kPanelControls[kOption2].text) car_lot = b;
  }
  ASSERT_NE(car_lot, nullptr);
  QTest::mouseClick(car_lot, Qt::LeftButton, {}, QPoint(6, car_lot->height() / 2));
  ASSERT_TRUE(car_lot->isChecked());

  win.Click(apply, apply);
  EXPECT_EQ(win.messages.back(), apply::kDoneMessage);
  EXPECT_EQ(win.ends, 1);
  EXPECT_EQ(game.Read(game::kActiveSceneFile), testing::SceneBytes("CAR_LOT.BIN"));
  EXPECT_EQ(game.Read(game::kActiveSceneBackup), testing::SceneBytes(game::kActiveSceneFile));
}

// The window and the command line name the scenes by the catalogue's
// captions: the option button that shows entry i's caption installs entry i's
// scene file.
TEST(SkinWindowApply, EachCaptionInstallsItsCatalogueScene) {
  testing::TempGame game;
  game.WriteScenes();
  WriteSystemReg(game.wine_prefix(), game.install_dir());
  locate::WinePlaces places;
  locate::LocatorSources sources;
  sources.default_prefix = game.wine_prefix();
  sources.registry = &places;
  sources.files = &places;
  ShownWindow win(sources);
  const QPoint apply(400, 495);
  for (int i = game::kSceneCount - 1; i >= 0; --i) {
    const game::SceneEntry& entry = game::kScenes[static_cast<size_t>(i)];
    SCOPED_TRACE(entry.caption);
    QRadioButton* button = nullptr;
    for (auto* b : win.panel()->findChildren<QRadioButton*>()) {
      if (b->text() == QString::fromUtf8(entry.caption)) button = b;
    }
    ASSERT_NE(button, nullptr) << "no option button shows the caption";
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    ASSERT_TRUE(button->isChecked());
    win.Click(apply, apply);
    EXPECT_EQ(win.messages.back(), apply::kDoneMessage);
    EXPECT_EQ(game.Read(game::kActiveSceneFile), testing::SceneBytes(entry.scene_file));
  }
}

}  // namespace
}  // namespace veltrask::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery starts the program too; without a display it runs offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
