// The Linux window itself: the real SkinWindow on Qt's offscreen platform,
// driven by pointer events as a user's arrive. Message boxes and the end of the
// program go to recorders (SkinWindow::Outlets), so nothing blocks or exits.
#include "ui/forms_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QUrl>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QHelpEvent>
#include <QMessageBox>
#include <QTimer>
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
#include <filesystem>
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
#include "tests/support/recording_outlets.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_game.h"
#include "tests/support/window_cases.h"
#include "ui/dialogs_qt.h"
#include "ui/skin_panel.h"

namespace veltrask::ui {
namespace {

// The window, shown, with recorders for its dialogs and its end.
struct ShownWindow : testing::RecordingOutlets {
  explicit ShownWindow(locate::LocatorSources& sources) : window(sources, Recorders()) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QWidget* panel() { return window.panel(); }
  std::string Shows(ControlId control) const { return window.PictureShown(control); }

  // A pointer move with no button held, as the window system delivers it: to
  // the widget under the pointer.
  void Hover(testing::PanelPoint at) { QTest::mouseMove(panel(), QPoint(at.x, at.y)); }

  void Click(QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(panel(), button, {}, press);
    QTest::mouseRelease(panel(), button, {}, release);
  }
  void Click(testing::PanelPoint press, testing::PanelPoint release, testing::Button button) {
    Click(QPoint(press.x, press.y), QPoint(release.x, release.y),
          button == testing::Button::kLeft    ? Qt::LeftButton
          : button == testing::Button::kRight ? Qt::RightButton
                                              : Qt::MiddleButton);
  }
  bool Minimized() const { return window.isMinimized(); }

  // The keyboard, as CheckKeyboard drives it: to the focused widget, as Qt
  // has it from X11 (Shift+Tab as Backtab).
  void PressKey(testing::KeyName key, KeyModifiers modifiers) {
    Qt::KeyboardModifiers held;
    if (modifiers.alt) held |= Qt::AltModifier;
    if (modifiers.ctrl) held |= Qt::ControlModifier;
    if (modifiers.shift) held |= Qt::ShiftModifier;
    Qt::Key code = Qt::Key_Space;
    switch (key) {
      case testing::KeyName::kTab: code = modifiers.shift ? Qt::Key_Backtab : Qt::Key_Tab; break;
      case testing::KeyName::kUp: code = Qt::Key_Up; break;
      case testing::KeyName::kDown: code = Qt::Key_Down; break;
      case testing::KeyName::kLeft: code = Qt::Key_Left; break;
      case testing::KeyName::kRight: code = Qt::Key_Right; break;
      case testing::KeyName::kSpace: code = Qt::Key_Space; break;
    }
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, code, held);
  }
  QRadioButton* Option(ControlId control) {
    for (auto* b : panel()->findChildren<QRadioButton*>()) {
      if (b->text() == QString::fromUtf8(kPanelControls[control].text)) return b;
    }
    return nullptr;
  }
  // The option button (1 to 6) for which `is` holds; 0 for none.
  template <class Is>
  int OptionWhere(const Is& is) {
    for (int i = 0; i < game::kSceneCount; ++i) {
      QRadioButton* b = Option(OptionControl(i));
      if (b && is(*b)) return i + 1;
    }
    return 0;
  }
  int Focused() { return OptionWhere([](QRadioButton& b) { return b.hasFocus(); }); }
  int Selected() { return OptionWhere([](QRadioButton& b) { return b.isChecked(); }); }
  QImage Looks(ControlId control) { return Option(control)->grab().toImage(); }
  void ClickApply() { Click(QPoint(400, 495), QPoint(400, 495)); }

  // Clicks the option button that shows `caption`; whether one does and it
  // is then selected.
  bool Select(const std::string& caption) {
    for (auto* b : panel()->findChildren<QRadioButton*>()) {
      if (b->text() != QString::fromStdString(caption)) continue;
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
      return b->isChecked();
    }
    return false;
  }

  // Pointer events at a screen position with the given buttons held after the
  // event, which QTest::mouseMove cannot send. They go to the panel, which holds
  // the pointer while a button that was pressed on it is down.
  void Send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, panel()->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(panel(), &event);
    QApplication::processEvents();
  }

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

QPoint At(testing::PanelPoint p) { return QPoint(p.x, p.y); }
QRect ToQRect(const PixelBox& b) { return QRect(b.left, b.top, b.width, b.height); }

QRect BoxOf(ControlId control) {
  const ControlEntry& c = kPanelControls[control];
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
  testing::CheckRestingFaces(*win);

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
  auto win = Open();
  testing::CheckHoverFaces(*win);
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

TEST_F(SkinWindowTest, TheKeyboardMovesAmongTheOptionButtons) {
  auto win = Open();
  win->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window));
  testing::CheckKeyboard(*win);
}

TEST_F(SkinWindowTest, FixedSizeNoMaximiseAndNamedPictureButtons) {
  auto win = Open();
  const QSize bg = Decoded("bg.jpg").size();
  EXPECT_EQ(win->window.minimumSize(), bg);
  EXPECT_EQ(win->window.maximumSize(), bg);
  EXPECT_FALSE(win->window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  // Each picture button's name, on a widget over it that takes neither the
  // pointer nor the focus.
  for (const testing::AccessibleName& n : testing::kAccessibleNames) {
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
// move, minimise and close allowed, resize and maximise not), the window type
// (normal alone: Openbox takes KDE's "override" type as no functions, no move
// among them) and the size hints (minimum = maximum = the background's size).
// Runs on the xcb platform only (the forms_qt_x11 test, on the suite's virtual
// display).
TEST_F(SkinWindowTest, WindowManagerHintsOnX11) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X11";
  auto win = Open();
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* c = x11->connection();
  const auto intern = [&](const char* name) -> xcb_atom_t {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    return found;
  };
  const auto property = [&](const char* name, xcb_atom_t type) {
    const xcb_atom_t atom = intern(name);
    std::vector<std::uint32_t> values;
    if (!atom) return values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, static_cast<xcb_window_t>(win->window.winId()), atom,
                         type ? type : atom, 0, 32),
        nullptr);
    if (reply) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
      std::free(reply);
    }
    return values;
  };
  const std::vector<std::uint32_t> motif = property("_MOTIF_WM_HINTS", 0);
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0] & 3, 3u) << "functions and decorations given";
  EXPECT_EQ(motif[1], 0x4u | 0x8u | 0x20u) << "move, minimise, close";
  EXPECT_EQ(motif[2], 0u) << "no decorations";
  EXPECT_EQ(property("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
            std::vector<std::uint32_t>{intern("_NET_WM_WINDOW_TYPE_NORMAL")});
  // WM_SIZE_HINTS: flags, 4 obsolete fields, min width/height (5, 6), max (7, 8).
  const std::vector<std::uint32_t> size = property("WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
  ASSERT_GE(size.size(), 9u);
  const QSize bg = Decoded("bg.jpg").size();
  EXPECT_TRUE(size[0] & 0x10 && size[0] & 0x20) << "minimum and maximum size given";
  EXPECT_EQ(QSize(int(size[5]), int(size[6])), bg);
  EXPECT_EQ(QSize(int(size[7]), int(size[8])), bg);
}

TEST_F(SkinWindowTest, MinimisesAndClosesOnAClickOfTheirButtons) {
  testing::CheckButtonClicks([this] { return Open(); });
  EXPECT_TRUE(registry_.calls.empty());
  EXPECT_TRUE(fs_.calls.empty());
}

TEST_F(SkinWindowTest, ToolTipsFromTheTable) {
  auto win = Open();
  for (const testing::ToolTipCase& c : testing::kToolTipCases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    QHelpEvent help(QEvent::ToolTip, At(c.at), win->panel()->mapToGlobal(At(c.at)));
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
  for (const testing::BareArea& a : testing::kBareAreas) {
    SCOPED_TRACE(a.what);
    const QRect area = ToQRect(a.area);
    EXPECT_LE(MaxDifference(frame, area, bg, area.topLeft()), kTolerance);
  }
  for (const testing::DrawnFace& f : testing::kDrawnFaces) {
    SCOPED_TRACE(f.picture);
    const QImage picture = Decoded(f.picture);
    ASSERT_FALSE(picture.isNull());
    const QRect at(BoxOf(f.control).topLeft(), picture.size());
    const QRect covered = f.covered_by == kControlCount ? QRect() : BoxOf(f.covered_by);
    EXPECT_LE(MaxDifference(frame, at, picture, {0, 0}, covered), kTolerance);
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

// A game in a Wine prefix whose registry names it.
struct GameInAPrefix {
  GameInAPrefix() {
    game.WriteScenes();
    WriteSystemReg(game.wine_prefix(), game.install_dir());
    sources.default_prefix = game.wine_prefix();
    sources.registry = &places;
    sources.files = &places;
  }
  testing::TempGame game;
  locate::WinePlaces places;
  locate::LocatorSources sources;
};

TEST(SkinWindowApply, InstallsTheSelectedSceneInAWinePrefix) {
  GameInAPrefix prefix;
  ShownWindow win(prefix.sources);
  testing::CheckApplyInstallsTheSelectedScene(win, prefix.game);
}

TEST(SkinWindowApply, EachCaptionInstallsItsCatalogueScene) {
  GameInAPrefix prefix;
  ShownWindow win(prefix.sources);
  testing::CheckEachCaptionInstallsItsCatalogueScene(win, prefix.game);
}

// A message box wraps a long path at its separators (zero-width spaces in its
// text); where a style lets the player select the text and copy it, what
// lands on the clipboard is the path as it is. (Qt's own Ctrl+C of a message
// box is Windows-only, so the copy is made as a label's Copy makes it: the
// label's text put on the clipboard.)
TEST(QtDialogs, ACopiedMessageHoldsThePathAsItIs) {
  const std::string path =
      "/home/deck/.local/share/Steam/steamapps/compatdata/1234567/pfx/drive_c/Games/NFS/";
  QGuiApplication::clipboard()->clear();
  QString shown;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    timer.stop();
    shown = box->text();
    QGuiApplication::clipboard()->setText(shown);
    QTest::keyClick(box, Qt::Key_Return);
  });
  timer.start();
  ShowMessageBox(nullptr, "This is not the game's folder:\n" + path);
  EXPECT_TRUE(shown.contains(QChar(0x200b))) << "the box's text has no break opportunities";
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied.toStdString(), "This is not the game's folder:\n" + path);
}

// The folder picker, opened where the game is not: its side bar holds Qt's
// own places, then those it is given that are folders (a hidden prefix
// among them), in order; its list shows hidden folders (~/.local, where
// Steam and others keep theirs); a click on a place opens it, and Choose
// answers the folder shown.
TEST(QtDialogs, ThePickerOffersThePlacesAndShowsHiddenFolders) {
  testing::TempFolder home;
  ASSERT_FALSE(home.path().empty());
  const std::string base = home.path().string();
  std::filesystem::create_directories(home.path() / ".wine" / "drive_c");
  std::filesystem::create_directories(home.path() / "Games");
  std::filesystem::create_directories(home.path() / ".local" / "share" / "Steam");
  const std::vector<std::string> places = {base + "/.wine", base + "/gone", base + "/Games"};
  QList<QUrl> sidebar;
  bool lists_hidden = false;
  QString opened;
  QTimer timer;
  timer.setInterval(10);
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* list = dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (!list || !list->model() || !buttons) return;
    // The start folder's entries come from a thread of their own; a list
    // that has not shown the hidden folder after 10 s never will. (.local,
    // not .wine: a folder that is a place shows whatever the filter.)
    const QModelIndexList hidden = list->model()->match(
        list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, QStringLiteral(".local"));
    if (hidden.isEmpty() && ++ticks < 1000) return;
    timer.stop();
    if (hidden.isEmpty()) {
      QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
      return;
    }
    lists_hidden = true;
    sidebar = dialog->sidebarUrls();
    auto* side = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    const int row = static_cast<int>(sidebar.indexOf(QUrl::fromLocalFile(QString::fromStdString(places[0]))));
    if (side && row >= 0) {
      QTest::mouseClick(side->viewport(), Qt::LeftButton, {},
                        side->visualRect(side->model()->index(row, 0)).center());
    }
    opened = dialog->directory().absolutePath();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
  });
  timer.start();
  const std::optional<std::string> chosen = PickFolderDialog(nullptr, base, places);
  EXPECT_TRUE(lists_hidden);
  ASSERT_GE(sidebar.size(), 2);
  EXPECT_EQ(sidebar.mid(sidebar.size() - 2),
            (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(places[0])),
                         QUrl::fromLocalFile(QString::fromStdString(places[2]))}));
  EXPECT_TRUE(sidebar.contains(QUrl::fromLocalFile(QDir::homePath()))) << "Qt's own places kept";
  EXPECT_EQ(opened.toStdString(), places[0]);
  EXPECT_EQ(chosen, std::optional<std::string>(places[0]));
}

// A line wider than the list is shown shortened in the middle, to the list's
// width and without a horizontal scroll bar: the launcher and the game, the
// folder's start, "…", its last part. The selected line is shown whole under
// the list and is each line's tooltip; OK answers the line's index.
TEST(QtDialogs, ALineWiderThanTheListIsShortenedInTheMiddle) {
  const std::vector<std::string> lines = {
      "Lutris, nfs: ~/Games/" + std::string(90, 'a') + "/drive_c/Games/Need for Speed One",
      "Bottles, NFS: ~/.local/share/bottles/bottles/" + std::string(90, 'b') +
          "/drive_c/Games/Need for Speed Two",
      "Wine: ~/.wine/drive_c/NFS",
  };
  QStringList shown, tips;
  int widest = 0, inside = 0;
  bool scrolls = true;
  QString full;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* list = dialog ? dialog->findChild<QListWidget*>() : nullptr;
    if (!list || !list->isVisible()) return;
    timer.stop();
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->count(); ++row) {
      shown << list->item(row)->text();
      tips << list->item(row)->toolTip();
      widest = std::max(widest, metrics.horizontalAdvance(list->item(row)->text()));
    }
    inside = list->viewport()->width();
    scrolls = list->horizontalScrollBar()->isVisible();
    QTest::keyClick(list, Qt::Key_Down);
    if (auto* label = dialog->findChild<QLabel*>("fullLine")) {
      full = label->text().remove(QChar(0x200b));
    }
    QTest::keyClick(list, Qt::Key_Return);
  });
  timer.start();
  const std::optional<int> index =
      ChooseLineDialog(nullptr, "The game is in more than one Wine prefix.", lines);
  EXPECT_EQ(index, std::optional<int>(1));
  ASSERT_EQ(shown.size(), 3);
  EXPECT_TRUE(shown[0].startsWith("Lutris, nfs: ~/") && shown[0].contains(QChar(0x2026)) &&
              shown[0].endsWith("/Need for Speed One"))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[1].startsWith("Bottles, NFS: ~/") && shown[1].contains(QChar(0x2026)) &&
              shown[1].endsWith("/Need for Speed Two"))
      << shown[1].toStdString();
  EXPECT_EQ(shown[2].toStdString(), lines[2]);
  EXPECT_LE(widest, inside);
  EXPECT_FALSE(scrolls);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(tips[row].toStdString(), lines[size_t(row)]);
  EXPECT_EQ(full.toStdString(), lines[1]);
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
