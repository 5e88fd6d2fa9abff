// The Windows window itself: the real Win32Window under Wine, on the suite's
// display, in a test program that carries the exe's resources (pictures, icon,
// manifest). Mouse messages go in as the system delivers them: to the window
// that holds the capture, else to the one under the pointer. Message boxes and
// the end of the program go to recorders (Win32Window::Outlets), and the
// window's request for the system's move loop (WM_NCLBUTTONDOWN on the
// caption) is counted in place of the loop, which would wait for a real
// button's release.
#include "ui/forms_win32.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/resource.h"
#include "base/wide_win32.h"
#include "game/game.h"
#include "tests/support/fake_places.h"
#include "tests/support/fake_registry.h"
#include "tests/support/recording_outlets.h"
#include "tests/support/temp_game.h"
#include "tests/support/window_cases.h"
#include "ui/pictures_win32.h"

namespace veltrask::ui {
namespace {

// What wWinMain starts before the window: the common controls (GDI+ starts
// where a picture is zoomed).
class Toolkit : public ::testing::Environment {
 public:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void TearDown() override { StopGdiplus(); }
};
[[maybe_unused]] ::testing::Environment* const kToolkit =
    ::testing::AddGlobalTestEnvironment(new Toolkit);

// Runs what the message loop would: the tooltips are added by its first round.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

POINT At(testing::PanelPoint p) { return {p.x, p.y}; }

// A button's press message and its bit in the others' wParam; its release is
// the message after the press.
struct Press {
  UINT message;
  WPARAM key;
};
Press PressOf(testing::Button button) {
  switch (button) {
    case testing::Button::kLeft: return {WM_LBUTTONDOWN, MK_LBUTTON};
    case testing::Button::kRight: return {WM_RBUTTONDOWN, MK_RBUTTON};
    case testing::Button::kMiddle: return {WM_MBUTTONDOWN, MK_MBUTTON};
  }
  return {};
}

std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return Narrow(text);
}

// The window, created and shown as wWinMain does it, with recorders.
//
// Under Wine on a display without a window manager, destroying a window, or
// moving it off the screen, takes two seconds: Wine waits for a window manager
// to withdraw it. The tool never destroys its own (it ends with ExitProcess),
// and neither do the tests: each window stays where it is, for the process's
// end, and the next one opens over it (Send checks that it is the one under
// the pointer). Nothing is sent to it after its test.
struct ShownWindow : testing::RecordingOutlets {
  explicit ShownWindow(locate::LocatorSources& sources)
      : window(*new Win32Window(sources, apply::NoElevation::Instance(), Recorders())) {
    EXPECT_TRUE(window.Create(GetModuleHandleW(nullptr), SW_SHOWNORMAL, IDI_VELTRASK))
        << SystemErrorText(GetLastError());
    if (window.hwnd()) {
      SetWindowSubclass(window.hwnd(), StandInForTheMoveLoop, 0,
                        reinterpret_cast<DWORD_PTR>(this));
    }
    Pump();
  }
  ~ShownWindow() {
    if (window.hwnd()) RemoveWindowSubclass(window.hwnd(), StandInForTheMoveLoop, 0);
  }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;

  // The system's move loop follows the pointer until the left button is
  // released and takes every mouse message until then; here it is counted and
  // takes them in Send.
  static LRESULT CALLBACK StandInForTheMoveLoop(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam, UINT_PTR, DWORD_PTR self) {
    if (message == WM_NCLBUTTONDOWN && wparam == HTCAPTION) {
      ++reinterpret_cast<ShownWindow*>(self)->drags;
      reinterpret_cast<ShownWindow*>(self)->moving = true;
      return 0;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }

  HWND panel() const { return window.panel(); }
  std::string Shows(ControlId control) const { return window.PictureShown(control); }

  // The option button that shows `caption`; nullptr for none.
  HWND Button(const std::string& caption) const {
    for (HWND child = GetWindow(panel(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (TextOf(child) == caption) return child;
    }
    return nullptr;
  }
  HWND Option(ControlId control) const { return Button(kPanelControls[control].text); }
  bool Checked(HWND button) const { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

  // Clicks the option button that shows `caption`, on its caption right of
  // its circle; whether one shows it and it is then selected.
  bool Select(const std::string& caption) {
    HWND button = Button(caption);
    if (!button) return false;
    RECT r;
    GetWindowRect(button, &r);
    MapWindowPoints(nullptr, panel(), reinterpret_cast<POINT*>(&r), 2);
    const POINT on_caption = {r.left + 30, (r.top + r.bottom) / 2};
    Click(on_caption, on_caption);
    return Checked(button);
  }

  // A mouse message at `at` (panel pixels) with the buttons `keys` (MK_*) held.
  void Send(UINT message, POINT at, WPARAM keys) {
    if (moving) {
      moving = message != WM_LBUTTONUP;
      return;
    }
    POINT screen = at;
    ClientToScreen(panel(), &screen);
    HWND target = GetCapture();
    if (!target) target = WindowFromPoint(screen);
    ASSERT_TRUE(target == panel() || IsChild(panel(), target)) << "not over the panel";
    POINT local = screen;
    ScreenToClient(target, &local);
    SendMessageW(target, message, keys, MAKELPARAM(local.x, local.y));
    Pump();
  }
  void Hover(testing::PanelPoint at) { Send(WM_MOUSEMOVE, At(at), 0); }
  void Click(POINT press, POINT release, UINT down = WM_LBUTTONDOWN, WPARAM key = MK_LBUTTON) {
    Send(down, press, key);
    Send(down + 1, release, 0);
  }
  void Click(testing::PanelPoint press, testing::PanelPoint release, testing::Button button) {
    const Press p = PressOf(button);
    Click(At(press), At(release), p.message, p.key);
  }
  bool Minimized() const { return IsIconic(window.hwnd()) != FALSE; }

  // The keyboard, as CheckKeyboard drives it: the key's press and release
  // at the focused window, each as the message loop takes it (TranslateKey,
  // then the dialog manager), the modifiers held meanwhile.
  void PressKey(testing::KeyName key, KeyModifiers modifiers) {
    WPARAM code = VK_SPACE;
    switch (key) {
      case testing::KeyName::kTab: code = VK_TAB; break;
      case testing::KeyName::kUp: code = VK_UP; break;
      case testing::KeyName::kDown: code = VK_DOWN; break;
      case testing::KeyName::kLeft: code = VK_LEFT; break;
      case testing::KeyName::kRight: code = VK_RIGHT; break;
      case testing::KeyName::kSpace: code = VK_SPACE; break;
    }
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = modifiers.shift ? 0x80 : 0;
    keys[VK_CONTROL] = modifiers.ctrl ? 0x80 : 0;
    keys[VK_MENU] = modifiers.alt ? 0x80 : 0;
    SetKeyboardState(keys);
    const UINT down = modifiers.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const LPARAM context = modifiers.alt ? LPARAM{1} << 29 : 0;
    for (const auto& [message, state] : {std::pair{down, LPARAM{1}},
                                         std::pair{down + 1, LPARAM{1} | LPARAM(0xC0000000)}}) {
      MSG msg = {GetFocus(), message, code, state | context, 0, {0, 0}};
      if (!window.TranslateKey(msg) && !IsDialogMessageW(window.hwnd(), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      Pump();
    }
    keys[VK_SHIFT] = keys[VK_CONTROL] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
  }
  // The option button (1 to 6) for which `is` holds; 0 for none.
  template <class Is>
  int OptionWhere(const Is& is) const {
    for (int i = 0; i < game::kSceneCount; ++i) {
      if (is(Option(OptionControl(i)))) return i + 1;
    }
    return 0;
  }
  int Focused() const { return OptionWhere([](HWND b) { return b && GetFocus() == b; }); }
  int Selected() const { return OptionWhere([this](HWND b) { return b && Checked(b); }); }
  // The option button's pixels as the screen shows them, read back from its
  // window.
  std::vector<std::uint32_t> Looks(ControlId control) const {
    HWND button = Option(control);
    RedrawWindow(button, nullptr, nullptr, RDW_UPDATENOW);
    RECT r;
    GetClientRect(button, &r);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(button);
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (bitmap) {
      HGDIOBJ old = SelectObject(copy, bitmap);
      BitBlt(copy, 0, 0, r.right, r.bottom, screen, 0, 0, SRCCOPY);
      GdiFlush();
      const auto* first = static_cast<const std::uint32_t*>(bits);
      pixels.assign(first, first + static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom));
      SelectObject(copy, old);
      DeleteObject(bitmap);
    }
    DeleteDC(copy);
    ReleaseDC(button, screen);
    return pixels;
  }
  void ClickApply() { Click({400, 495}, {400, 495}); }

  int drags = 0;        // requests for the system's move loop
  bool moving = false;  // in the stand-in for it
  Win32Window& window;
};

// Most tests never reach the registry or the disk; these record it if they do.
class Win32WindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<ShownWindow> Open() { return std::make_unique<ShownWindow>(place_.sources); }

  testing::FakeRegistry registry_;
  testing::TempGame game_;
  testing::OnePlace place_{registry_, game_.fs()};
};

PixelSize DecodedSize(const char* file) {
  const std::unique_ptr<Win32Bitmap> picture = DecodePicture(GetModuleHandleW(nullptr), file);
  return picture ? PixelSize{picture->width, picture->height} : PixelSize{0, 0};
}

TEST_F(Win32WindowTest, StartsRestingAndCentredAtTheBackgroundsSize) {
  auto win = Open();
  testing::CheckRestingFaces(*win);

  const PixelSize bg = DecodedSize("bg.jpg");
  ASSERT_GT(bg.width, 0);
  RECT r;
  GetWindowRect(win->window.hwnd(), &r);
  EXPECT_EQ(r.right - r.left, bg.width);
  EXPECT_EQ(r.bottom - r.top, bg.height);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - bg.width) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - bg.height) / 2);
  RECT panel;
  GetWindowRect(win->panel(), &panel);
  EXPECT_EQ(panel.left - r.left, 0);
  EXPECT_EQ(panel.top - r.top, 0);
  EXPECT_EQ(panel.right - panel.left, bg.width);
  EXPECT_EQ(panel.bottom - panel.top, bg.height);

  EXPECT_EQ(TextOf(win->window.hwnd()), "Veltrask");
  EXPECT_NE(GetClassLongPtrW(win->window.hwnd(), GCLP_HICON), 0u);
  // A popup with no minimise or maximise box, which Windows offers no way to
  // resize.
  const auto style = static_cast<DWORD>(GetWindowLongW(win->window.hwnd(), GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));

  // The option buttons: none selected, the focus on Option1.
  for (ControlId c : FocusStops()) {
    SCOPED_TRACE(kPanelControls[c].name);
    ASSERT_NE(win->Option(c), nullptr);
    EXPECT_FALSE(win->Checked(win->Option(c)));
  }
  EXPECT_EQ(GetFocus(), win->Option(kOption1));
}

TEST_F(Win32WindowTest, HoverFacesFollowThePointer) {
  auto win = Open();
  testing::CheckHoverFaces(*win);
  EXPECT_EQ(win->drags, 0);
  EXPECT_TRUE(registry_.calls.empty());
}

// Pressed at a point with the buttons held, then moved on the spot, onto the
// background and across it, and released: only the left button alone, pressed
// on the background, starts a drag.
TEST_F(Win32WindowTest, DragsOnlyWithTheLeftButtonAlonePressedOnTheBackground) {
  struct Case {
    const char* name;
    POINT press;
    WPARAM held;  // pressed there, in the order left, right, middle
    int drags;
  };
  const Case cases[] = {
      {"left alone on bg", {50, 300}, MK_LBUTTON, 1},
      {"right on bg", {50, 300}, MK_RBUTTON, 0},
      {"middle on bg", {50, 300}, MK_MBUTTON, 0},
      {"left and right on bg", {50, 300}, MK_LBUTTON | MK_RBUTTON, 0},
      {"left and middle on bg", {50, 300}, MK_LBUTTON | MK_MBUTTON, 0},
      {"no button on bg", {50, 300}, 0, 0},
      {"left alone on apply", {380, 490}, MK_LBUTTON, 0},
      {"left alone on label Label1", {100, 123}, MK_LBUTTON, 0},
      {"left alone on label Label9", {100, 452}, MK_LBUTTON, 0},
      {"left alone on decorative Image2", {30, 5}, MK_LBUTTON, 0},
      {"left alone on minimize", {400, 10}, MK_LBUTTON, 0},
      {"left alone on option Option1", {70, 190}, MK_LBUTTON, 0},
      {"left alone again on bg", {290, 60}, MK_LBUTTON, 1},
  };
  const Press buttons[] = {PressOf(testing::Button::kLeft), PressOf(testing::Button::kRight),
                           PressOf(testing::Button::kMiddle)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto win = Open();
    WPARAM down = 0;
    for (const Press& b : buttons) {
      if (!(c.held & b.key)) continue;
      down |= b.key;
      win->Send(b.message, c.press, down);
    }
    const POINT path[] = {{c.press.x + 2, c.press.y + 2}, {300, 60}, {310, 67}, {320, 74}};
    for (POINT step : path) win->Send(WM_MOUSEMOVE, step, down);
    for (auto b = std::rbegin(buttons); b != std::rend(buttons); ++b) {
      if (!(down & b->key)) continue;
      down &= ~b->key;
      win->Send(b->message + 1, path[3], down);
    }
    EXPECT_EQ(win->drags, c.drags);
    EXPECT_EQ(GetCapture(), nullptr) << "the pointer is let go";
    EXPECT_FALSE(IsIconic(win->window.hwnd()));
    EXPECT_TRUE(win->messages.empty());
    EXPECT_EQ(win->ends, 0);
    EXPECT_FALSE(win->Checked(win->Option(kOption1))) << "released off the option";
  }
  EXPECT_TRUE(registry_.calls.empty());
}

TEST_F(Win32WindowTest, MinimisesAndClosesOnAClickOfTheirButtons) {
  testing::CheckButtonClicks([this] { return Open(); });
  EXPECT_TRUE(registry_.calls.empty());
}

// Each option button stays a tab stop also once another is checked (a
// radio button that BM_SETCHECK unchecks drops WS_TABSTOP).
TEST_F(Win32WindowTest, TheKeyboardMovesAmongTheOptionButtons) {
  auto win = Open();
  testing::CheckKeyboard(*win);
  for (ControlId c : FocusStops()) {
    EXPECT_TRUE(GetWindowLongW(win->Option(c), GWL_STYLE) & WS_TABSTOP) << kPanelControls[c].name;
  }
}

// Each picture button's name, on a window over it that lets the pointer
// through and takes no focus: what Active Accessibility reads.
TEST_F(Win32WindowTest, NamedPictureButtons) {
  auto win = Open();
  for (const testing::AccessibleName& n : testing::kAccessibleNames) {
    SCOPED_TRACE(n.name);
    HWND found = nullptr;
    for (HWND w = GetWindow(win->panel(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (TextOf(w) == n.name) found = w;
    }
    ASSERT_NE(found, nullptr);
    RECT r;
    GetWindowRect(found, &r);
    MapWindowPoints(nullptr, win->panel(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ((PixelBox{r.left, r.top, r.right - r.left, r.bottom - r.top}), StoredBox(n.control));
    EXPECT_EQ(SendMessageW(found, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_FALSE(GetWindowLongW(found, GWL_STYLE) & WS_TABSTOP);
  }
}

// The tooltip control the window owns.
struct TooltipSearch {
  HWND owner, found;
};
BOOL CALLBACK FindTooltip(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<TooltipSearch*>(data);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0 && GetWindow(w, GW_OWNER) == search->owner) {
    search->found = w;
  }
  return TRUE;
}
HWND TooltipOf(HWND window) {
  TooltipSearch search = {window, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(Win32WindowTest, ToolTipsFromTheTable) {
  auto win = Open();
  HWND tooltip = TooltipOf(win->window.hwnd());
  ASSERT_NE(tooltip, nullptr) << "none after the message loop's first round";
  for (const testing::ToolTipCase& c : testing::kToolTipCases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    TTHITTESTINFOW hit = {};
    hit.hwnd = win->panel();
    hit.pt = At(c.at);
    hit.ti.cbSize = sizeof(hit.ti);
    const bool found = SendMessageW(tooltip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)) != 0;
    std::string text;
    if (found) {
      std::array<wchar_t, 128> buffer{};
      hit.ti.lpszText = buffer.data();
      SendMessageW(tooltip, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&hit.ti));
      text = Narrow(buffer.data());
    }
    EXPECT_EQ(text, c.tip);
  }
}

// The panel's own drawing (WM_PRINTCLIENT, as the paint code renders into any
// device context), in a 32-bit bitmap of the panel's size.
class Frame {
 public:
  Frame(HBITMAP source, int width, int height) : width_(width), height_(height) {
    pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, source, 0, static_cast<UINT>(height), pixels_.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
  }
  static Frame Of(HWND panel) {
    RECT r;
    GetClientRect(panel, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(panel, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SelectObject(dc, old);
    Frame frame(bitmap, r.right, r.bottom);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return frame;
  }
  static Frame Of(const char* picture) {
    const std::unique_ptr<Win32Bitmap> p = DecodePicture(GetModuleHandleW(nullptr), picture);
    return p ? Frame(p->handle, p->width, p->height) : Frame(nullptr, 0, 0);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF At(int x, int y) const {
    const DWORD p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) +
                            static_cast<size_t>(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  int width_, height_;
  std::vector<DWORD> pixels_;
};

// The largest difference in one colour channel between the frame in `area` and
// `picture` from `origin` on, leaving out the pixels inside `except`.
int MaxDifference(const Frame& frame, const PixelBox& area, const Frame& picture, POINT origin,
                  const PixelBox& except = {0, 0, 0, 0}) {
  int worst = 0;
  for (int y = area.top; y < area.top + area.height; ++y) {
    for (int x = area.left; x < area.left + area.width; ++x) {
      if (except.Contains(x, y)) continue;
      const COLORREF a = frame.At(x, y),
                     b = picture.At(x - area.left + origin.x, y - area.top + origin.y);
      worst = std::max({worst, std::abs(GetRValue(a) - GetRValue(b)),
                        std::abs(GetGValue(a) - GetGValue(b)),
                        std::abs(GetBValue(a) - GetBValue(b))});
    }
  }
  return worst;
}

TEST_F(Win32WindowTest, RendersTheBackgroundWithTheRestingFacesOnIt) {
  auto win = Open();
  const Frame frame = Frame::Of(win->panel());
  const Frame bg = Frame::Of("bg.jpg");
  ASSERT_EQ(frame.width(), bg.width());
  ASSERT_EQ(frame.height(), bg.height());

  // The pictures are copied as they were decoded.
  for (const testing::BareArea& a : testing::kBareAreas) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(MaxDifference(frame, a.area, bg, {a.area.left, a.area.top}), 0);
  }
  for (const testing::DrawnFace& f : testing::kDrawnFaces) {
    SCOPED_TRACE(f.picture);
    const Frame picture = Frame::Of(f.picture);
    ASSERT_GT(picture.width(), 0);
    const PixelBox box = StoredBox(f.control);
    const PixelBox covered =
        f.covered_by == kControlCount ? PixelBox{0, 0, 0, 0} : StoredBox(f.covered_by);
    EXPECT_EQ(MaxDifference(frame, {box.left, box.top, picture.width(), picture.height()},
                            picture, {0, 0}, covered),
              0);
  }

  // Image3 repeats its one column across its box, behind Image1.
  const PixelBox plate = StoredBox(kImage3), title = StoredBox(kImage1);
  for (int y = plate.top; y < plate.top + plate.height; ++y) {
    for (int x = plate.left; x < plate.left + plate.width; ++x) {
      if (title.Contains(x, y)) continue;
      ASSERT_EQ(frame.At(x, y), frame.At(plate.left, y)) << x << "," << y;
    }
  }

  // Labels: text in Label1's box; Label9's in red.
  int text = 0, red = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const COLORREF p = frame.At(x, y), b = bg.At(x, y);
      const auto gray = [](COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; };
      if (StoredBox(kLabel1).Contains(x, y) && std::abs(gray(p) - gray(b)) > 96) ++text;
      if (StoredBox(kLabel9).Contains(x, y) && GetRValue(p) > 150 && GetGValue(p) < 110 &&
          GetBValue(p) < 110 &&
          std::abs(GetRValue(p) - GetRValue(b)) + std::abs(GetGValue(p) - GetGValue(b)) > 60) {
        ++red;
      }
    }
  }
  EXPECT_GT(text, 30);
  EXPECT_GT(red, 10);
}

// Apply, in a game that the registry names.
class Win32WindowApply : public ::testing::Test {
 protected:
  Win32WindowApply() {
    game_.WriteScenes();
    registry_.AddKey(registry::kLocalMachine, testing::kGameSubkey);
    registry_.Set(registry::kLocalMachine, testing::kGameSubkey, "Install Dir",
                  testing::FakeRegistry::String(game_.install_dir()));
  }

  testing::FakeRegistry registry_;
  testing::TempGame game_;
  testing::OnePlace place_{registry_, game_.fs()};
};

TEST_F(Win32WindowApply, InstallsTheSelectedScene) {
  ShownWindow win(place_.sources);
  testing::CheckApplyInstallsTheSelectedScene(win, game_);
}

TEST_F(Win32WindowApply, EachCaptionInstallsItsCatalogueScene) {
  ShownWindow win(place_.sources);
  testing::CheckEachCaptionInstallsItsCatalogueScene(win, game_);
}

}  // namespace
}  // namespace veltrask::ui
