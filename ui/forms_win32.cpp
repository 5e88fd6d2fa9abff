// The skinned window on Win32. Implements:
//  - ui::Forms: pictures, sizes, captions and option states of the layout's
//    controls; the panel's and the window's geometry; the dialogs
//    (ui/dialogs_win32.h); the end.
//  - ui::WindowMover: the system's move loop for a drag on the background.
//  - The window itself: a borderless top-level window with a taskbar button,
//    and the panel, a child window that paints the windowless controls back to
//    front into an off-screen bitmap (no flicker), routes pointer input to
//    SkinPanel by hit-testing the layout table, and holds the six option
//    buttons and the tooltips.
#include "ui/forms_win32.h"

#include <commctrl.h>

#include <cmath>

#include "base/wide_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/first_paint.h"
#include "ui/pictures_win32.h"

namespace veltrask::ui {

namespace {

constexpr wchar_t kWindowClass[] = L"VeltraskWindow";
constexpr wchar_t kPanelClass[] = L"VeltraskPanel";
// A child window over each picture button whose only job is to carry the
// button's name as its window text, which Microsoft Active Accessibility reads
// (the buttons themselves are windowless). It paints the panel's own pixels,
// takes no pointer input (HTTRANSPARENT: the panel gets it) and no focus.
constexpr wchar_t kFaceClass[] = L"VeltraskFace";

// Option buttons' child window ids: the control's place in the table plus this.
constexpr int kFirstChildId = 100;

// Posted to the top-level window by Create once the window has painted.
constexpr UINT kAddTooltipsMessage = WM_APP + 1;

int Px(int twips) { return TwipsToPixels(twips); }

RECT ToRect(const PixelBox& b) { return {b.left, b.top, b.left + b.width, b.top + b.height}; }

RECT BoxOf(ControlId control) { return ToRect(StoredBox(control)); }

COLORREF ToColorref(Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

// MK_LBUTTON, MK_RBUTTON and MK_MBUTTON of a mouse message's wParam as the
// button bits of a pointer move.
std::int16_t ButtonBits(WPARAM keys) {
  std::int16_t bits = 0;
  if (keys & MK_LBUTTON) bits |= kLeftButton;
  if (keys & MK_RBUTTON) bits |= kRightButton;
  if (keys & MK_MBUTTON) bits |= kMiddleButton;
  return bits;
}

constexpr WPARAM kAnyButton = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

// A font of `points` at the screen's dots per inch (96 for this DPI-unaware
// exe): 8.25 pt is 11 pixels, 9.75 pt 13.
HFONT MakeFont(const Font& font, int dpi) {
  const int height = -static_cast<int>(std::lround(font.points * dpi / 72.0));
  return CreateFontW(height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Wide(font.face).c_str());
}

bool SameFont(const Font& a, const Font& b) {
  return std::string(a.face) == b.face && a.points == b.points && a.weight == b.weight;
}

template <typename T>
T* SelfOf(HWND hwnd, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

Win32Window::Win32Window(locate::LocatorSources& sources, apply::Elevation& elevation)
    : panel_(*this, *this, sources, elevation) {}

Win32Window::~Win32Window() {
  if (window_) DestroyWindow(window_);
  for (HFONT font : fonts_) DeleteObject(font);
  for (HBRUSH brush : back_brushes_) {
    if (brush) DeleteObject(brush);
  }
}

// ---- Creation -------------------------------------------------------------

bool Win32Window::Create(HINSTANCE instance, int show, int icon_group) {
  instance_ = instance;
  icon_group_ = icon_group;
  // The pictures decode while the windows are built, which mostly waits on the
  // window system: under Wine the eleven decodes, the first of which loads
  // windowscodecs, take about as long as the windows. Nothing reads them
  // before Take; on an early return the decoder waits for its thread.
  PictureDecoder decoder(instance);
  if (!RegisterClasses()) return false;
  CreateFonts();
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (kPanelControls[c].kind == ControlKind::kLabel) captions_[c] = kPanelControls[c].text;
  }

  const PixelBox stored = StoredPanelBox();
  panel_left_ = stored.left;
  panel_top_ = stored.top;
  panel_width_ = stored.width;
  panel_height_ = stored.height;

  // No minimise or maximise box; ShowWindow minimises a window without one.
  // WS_SYSMENU gives the taskbar button its menu. WS_EX_APPWINDOW: a taskbar
  // button for a popup window.
  window_ = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, Wide(kWindowTitle).c_str(),
                            WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0,
                            panel_width_, panel_top_ + panel_height_, nullptr, nullptr, instance,
                            this);
  if (!window_) return false;
  // WS_EX_CONTROLPARENT: the dialog manager (IsDialogMessage on the top-level
  // window) walks into the panel to find the option buttons' tab stops.
  panel_window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, panel_left_, panel_top_,
                                  panel_width_, panel_height_, window_, nullptr, instance, this);
  if (!panel_window_ || !CreatePanelControls()) return false;

  DecodedPictures decoded = decoder.Take();
  bitmaps_ = std::move(decoded.bitmaps);
  pictures_ = decoded.pictures;
  panel_.OnInitialize();
  panel_.OnResize();
  WndMainLoad(*this);
  ShowCentred(show);
  // The tooltips are not needed for the first frame, and no pointer rests on a
  // control long enough for one before the message loop has made them.
  PostMessageW(window_, kAddTooltipsMessage, 0, 0);
  return true;
}

bool Win32Window::RegisterClasses() {
  // No CS_DBLCLKS: a quick second click is a click like the first.
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(icon_group_));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(icon_group_), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }

  WNDCLASSEXW panel_class = {};
  panel_class.cbSize = sizeof(panel_class);
  panel_class.lpfnWndProc = PanelProc;
  panel_class.hInstance = instance_;
  panel_class.hCursor = window_class.hCursor;
  panel_class.lpszClassName = kPanelClass;
  if (!RegisterClassExW(&panel_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  WNDCLASSEXW face_class = panel_class;
  face_class.lpfnWndProc = FaceProc;
  face_class.lpszClassName = kFaceClass;
  return RegisterClassExW(&face_class) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void Win32Window::CreateFonts() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  std::vector<std::pair<Font, HFONT>> made;
  const auto font_for = [&](const Font& font) {
    for (const auto& [f, handle] : made) {
      if (SameFont(f, font)) return handle;
    }
    HFONT handle = MakeFont(font, dpi);
    made.emplace_back(font, handle);
    fonts_.push_back(handle);
    return handle;
  };
  window_font_ = font_for(kWindowFont);
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    const Font& font = kPanelControls[c].font;
    control_fonts_[c] = font.face ? font_for(font) : window_font_;
  }
}

bool Win32Window::CreatePanelControls() {
  const std::vector<ControlId> tab_order = FocusStops();

  // Child windows take keyboard focus in the order they were created in; the
  // first one with WS_GROUP starts the group that the arrow keys move within.
  for (ControlId c : tab_order) {
    const ControlSpec& entry = kPanelControls[c];
    const RECT box = BoxOf(c);
    DWORD style = WS_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON;
    if (c == tab_order.front()) style |= WS_GROUP;
    if (entry.visible) style |= WS_VISIBLE;
    HWND option = CreateWindowExW(
        0, WC_BUTTONW, Wide(entry.text).c_str(), style, box.left, box.top, box.right - box.left,
        box.bottom - box.top, panel_window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstChildId + c)), instance_, nullptr);
    if (!option) return false;
    SendMessageW(option, WM_SETFONT, reinterpret_cast<WPARAM>(control_fonts_[c]), FALSE);
    // Pointer moves over an option button go to it, not to the panel.
    SetWindowSubclass(option, OptionProc, c, reinterpret_cast<DWORD_PTR>(this));
    if (entry.has_back_color) back_brushes_[c] = CreateSolidBrush(ToColorref(entry.back_color));
    options_[c] = option;
  }
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    const char* name = AccessibleName(ControlId(c));
    if (!name) continue;
    const RECT box = BoxOf(ControlId(c));
    HWND face = CreateWindowExW(0, kFaceClass, Wide(name).c_str(), WS_CHILD | WS_VISIBLE,
                                box.left, box.top, box.right - box.left, box.bottom - box.top,
                                panel_window_, nullptr, instance_, this);
    if (!face) return false;
    faces_.push_back(face);
  }
  return true;
}

void Win32Window::AddTooltips() {
  // TTS_NOPREFIX: "&" in a tip is shown as it is, not taken as an accelerator.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  if (!tooltip_) return;
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    const ControlSpec& entry = kPanelControls[c];
    if (!entry.tooltip || !entry.visible) continue;
    std::wstring text = Wide(entry.tooltip);
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    // TTF_SUBCLASS: the tooltip watches the panel's mouse messages itself.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = panel_window_;
    tool.uId = static_cast<UINT_PTR>(c);
    tool.rect = BoxOf(ControlId(c));
    tool.hinst = instance_;
    tool.lpszText = text.data();  // copied by the tooltip
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void Win32Window::ShowCentred(int show) {
  RECT r;
  GetWindowRect(window_, &r);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, show);
  // The first focus stop has the focus from the start (focusing an option
  // button does not select it) and gets it back when the window is activated.
  if (HWND first = options_[FocusStops().front()]) {
    SetFocus(first);
    saved_focus_ = first;
  }
  // UpdateWindow returns once the window and all its children have painted
  // (RDW_UPDATENOW | RDW_ALLCHILDREN).
  UpdateWindow(window_);
  AfterFirstPaint();
}

// ---- Window procedures ----------------------------------------------------

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Win32Window* self = SelfOf<Win32Window>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_ERASEBKGND:
      return TRUE;  // the panel covers the whole client area
    case WM_ACTIVATE:
      if (self->OnActivate(wparam)) return 0;
      break;
    case WM_COMMAND:
      return 0;  // IDOK and IDCANCEL from IsDialogMessage (Enter, Esc) do nothing here
    case kAddTooltipsMessage:
      if (!self->tooltip_) self->AddTooltips();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      self->OnNcDestroy();
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Win32Window::PanelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Win32Window* self = SelfOf<Win32Window>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  const int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
  switch (message) {
    case WM_ERASEBKGND:
      return TRUE;  // PaintContent covers every pixel
    case WM_PAINT:
      self->OnPaint(hwnd);
      return 0;
    case WM_PRINTCLIENT:
      self->PaintContent(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_MOUSEMOVE:
      self->OnPointerMove(x, y, wparam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      self->OnButtonDown(x, y);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      self->OnButtonUp(message, x, y, wparam);
      return 0;
    case WM_CAPTURECHANGED:
      self->pressed_ = -1;
      return 0;
    case WM_CTLCOLORSTATIC:  // radio buttons ask for their background with this
      return self->OnOptionColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Win32Window::FaceProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Win32Window* self = SelfOf<Win32Window>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT:
      self->OnPaint(hwnd);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Win32Window::OptionProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR control, DWORD_PTR self) {
  switch (message) {
    case WM_MOUSEMOVE:
      reinterpret_cast<Win32Window*>(self)->panel_.OnMouseMove(static_cast<ControlId>(control),
                                                               ButtonBits(wparam));
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, OptionProc, control);
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// ---- Top-level window handlers --------------------------------------------

bool Win32Window::OnActivate(WPARAM wparam) {
  // A plain window forgets its focused child when it is deactivated; keep it,
  // as a dialog does, so Tab goes on from where it was.
  if (LOWORD(wparam) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(window_, focus)) saved_focus_ = focus;
    return false;
  }
  if (saved_focus_ && IsWindow(saved_focus_) && !HIWORD(wparam) /* not minimised */) {
    SetFocus(saved_focus_);
    return true;
  }
  return false;
}

void Win32Window::OnNcDestroy() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  window_ = panel_window_ = tooltip_ = nullptr;
  options_.fill(nullptr);
  faces_.clear();
  saved_focus_ = nullptr;
}

// ---- Panel handlers -------------------------------------------------------

// Paints the panel's content where `target` lies on it: the panel itself, or a
// face window, which shows the panel's pixels under it.
void Win32Window::OnPaint(HWND target) {
  POINT origin = {0, 0};  // target's top-left corner on the panel
  if (target != panel_window_) MapWindowPoints(target, panel_window_, &origin, 1);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(target, &ps);
  const RECT& r = ps.rcPaint;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w > 0 && h > 0) {
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bits = buffer ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (bits) {
      HGDIOBJ old = SelectObject(buffer, bits);
      SetViewportOrgEx(buffer, -(origin.x + r.left), -(origin.y + r.top), nullptr);
      PaintContent(buffer);
      BitBlt(dc, r.left, r.top, w, h, buffer, origin.x + r.left, origin.y + r.top, SRCCOPY);
      SelectObject(buffer, old);
      DeleteObject(bits);
    } else {
      SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
      PaintContent(dc);
    }
    if (buffer) DeleteDC(buffer);
  }
  EndPaint(target, &ps);
}

void Win32Window::PaintContent(HDC dc) {
  const RECT all = {0, 0, panel_width_, panel_height_};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  HDC source = CreateCompatibleDC(dc);
  // Back to front: the table lists the frontmost control first.
  for (size_t c = kPanelControls.size(); c-- > 0;) {
    const ControlSpec& entry = kPanelControls[c];
    if (!entry.visible) continue;
    if (entry.kind == ControlKind::kPicture && source) PaintPicture(dc, source, ControlId(c));
    if (entry.kind == ControlKind::kLabel) PaintLabel(dc, ControlId(c));
  }
  if (source) DeleteDC(source);
}

void Win32Window::PaintPicture(HDC dc, HDC source, ControlId control) {
  const Win32Bitmap* bitmap = BitmapOf(control);
  if (!bitmap) return;
  const RECT box = ExtentOf(control);
  HGDIOBJ old = SelectObject(source, bitmap->handle);
  if (kPanelControls[control].stretch) {
    // COLORONCOLOR repeats source pixels (nearest neighbour): a one-pixel
    // column fills the box with no blending into the edges.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, source, 0, 0,
               bitmap->width, bitmap->height, SRCCOPY);
  } else {
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, source, 0, 0,
           SRCCOPY);
  }
  SelectObject(source, old);
}

void Win32Window::PaintLabel(HDC dc, ControlId control) {
  const ControlSpec& entry = kPanelControls[control];
  RECT box = BoxOf(control);
  if (const std::optional<Rgb> fill = LabelFillOf(entry)) {
    HBRUSH back = CreateSolidBrush(ToColorref(*fill));
    if (back) {
      FillRect(dc, &box, back);
      DeleteObject(back);
    }
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorref(TextColorOf(entry)));
  HGDIOBJ old = SelectObject(dc, control_fonts_[control]);
  const std::wstring text = Wide(captions_[control]);
  const int length = static_cast<int>(text.size());
  const UINT align = entry.align == Align::kCenter ? DT_CENTER : DT_LEFT;
  // A caption wraps at word boundaries inside its box, as labels do. With a
  // font wider than the Tahoma the layout was made with (Wine's own Tahoma is),
  // a one-line caption may wrap, and its end would go below the box and out of
  // sight: such a caption is drawn on one line, clipped to its box as a label
  // without word wrap is.
  UINT format = DT_WORDBREAK | align;
  RECT needed = box;
  DrawTextW(dc, text.c_str(), length, &needed, format | DT_CALCRECT);
  if (needed.bottom - needed.top > box.bottom - box.top) format = DT_SINGLELINE | align;
  DrawTextW(dc, text.c_str(), length, &box, format);
  SelectObject(dc, old);
}

void Win32Window::OnPointerMove(int x, int y, WPARAM keys) {
  // While a button is held the control it went down on keeps the pointer, as
  // windowless controls do: a drag that starts on a label never reaches bg.
  const int control = pressed_ >= 0 ? pressed_ : HitTest(x, y);
  if (control >= 0) panel_.OnMouseMove(ControlId(control), ButtonBits(keys));
}

void Win32Window::OnButtonDown(int x, int y) {
  if (pressed_ >= 0) return;  // another button is already held
  const int control = HitTest(x, y);
  SetCapture(panel_window_);
  pressed_ = control;
}

void Win32Window::OnButtonUp(UINT message, int x, int y, WPARAM keys) {
  const int pressed = pressed_;
  const bool click = message == WM_LBUTTONUP && pressed >= 0 &&
                     pressed == HitTest(x, y);
  if (!(keys & kAnyButton)) ::ReleaseCapture();  // WM_CAPTURECHANGED forgets pressed_
  // Released before the click runs: it may open a modal message box.
  if (click) panel_.OnClick(ControlId(pressed));
}

LRESULT Win32Window::OnOptionColor(HDC dc, HWND option) {
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (options_[c] != option || !back_brushes_[c]) continue;
    const ControlSpec& entry = kPanelControls[c];
    SetBkColor(dc, ToColorref(entry.back_color));
    SetTextColor(dc, ToColorref(TextColorOf(entry)));
    return reinterpret_cast<LRESULT>(back_brushes_[c]);
  }
  return DefWindowProcW(panel_window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(option));
}

// ---- Helpers --------------------------------------------------------------

const Win32Bitmap* Win32Window::BitmapOf(ControlId control) const {
  return reinterpret_cast<const Win32Bitmap*>(pictures_[control]);
}

std::optional<PixelSize> Win32Window::PictureSize(ControlId control) const {
  const Win32Bitmap* bitmap = BitmapOf(control);
  if (!bitmap) return std::nullopt;
  return PixelSize{bitmap->width, bitmap->height};
}

RECT Win32Window::ExtentOf(ControlId control) const {
  return ToRect(DrawnBox(control, PictureSize(control)));
}

int Win32Window::HitTest(int x, int y) const {
  return ControlAt(x, y, [this](ControlId c) { return PictureSize(c); });
}

void Win32Window::InvalidateControl(ControlId control) {
  if (!panel_window_) return;
  const RECT extent = ExtentOf(control);
  // RDW_ALLCHILDREN: the face windows over the buttons repaint too.
  RedrawWindow(panel_window_, &extent, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- Forms ----------------------------------------------------------------

Picture Win32Window::PictureOf(ControlId control) { return pictures_[control]; }

void Win32Window::SetPicture(ControlId control, Picture picture) {
  if (pictures_[control] == picture) return;
  InvalidateControl(control);  // what it showed
  pictures_[control] = picture;
  InvalidateControl(control);
  if (panel_window_) RedrawWindow(panel_window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

int Win32Window::ControlWidth(ControlId control) {
  return DrawnBox(control, PictureSize(control)).width * kTwipsPerPixel;
}

int Win32Window::ControlHeight(ControlId control) {
  return DrawnBox(control, PictureSize(control)).height * kTwipsPerPixel;
}

void Win32Window::SetPanelWidth(int twips) {
  if (Px(twips) == panel_width_) return;
  panel_width_ = Px(twips);
  SetWindowPos(panel_window_, nullptr, 0, 0, panel_width_, panel_height_,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  panel_.OnResize();
}

void Win32Window::SetPanelHeight(int twips) {
  if (Px(twips) == panel_height_) return;
  panel_height_ = Px(twips);
  SetWindowPos(panel_window_, nullptr, 0, 0, panel_width_, panel_height_,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  panel_.OnResize();
}

int Win32Window::PanelExtentWidth() { return panel_width_ * kTwipsPerPixel; }
int Win32Window::PanelExtentHeight() { return panel_height_ * kTwipsPerPixel; }

void Win32Window::SetPanelLeft(int twips) {
  panel_left_ = Px(twips);
  SetWindowPos(panel_window_, nullptr, panel_left_, panel_top_, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::SetPanelTop(int twips) {
  panel_top_ = Px(twips);
  SetWindowPos(panel_window_, nullptr, panel_left_, panel_top_, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window has no border, so its outer size is its client size.
void Win32Window::SetWindowWidth(int twips) {
  RECT r;
  GetWindowRect(window_, &r);
  SetWindowPos(window_, nullptr, 0, 0, Px(twips), r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::SetWindowHeight(int twips) {
  RECT r;
  GetWindowRect(window_, &r);
  SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, Px(twips),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::MinimizeWindow() { ShowWindow(window_, SW_MINIMIZE); }

std::string Win32Window::Caption(ControlId control) {
  if (HWND option = options_[control]) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(option)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(option, text.data(), int(text.size()))));
    return Narrow(text);
  }
  return captions_[control];
}

void Win32Window::SetCaption(ControlId control, const std::string& text) {
  if (HWND option = options_[control]) {
    SetWindowTextW(option, Wide(text).c_str());
    return;
  }
  captions_[control] = text;
  InvalidateControl(control);
}

bool Win32Window::OptionSelected(ControlId control) {
  return options_[control] && SendMessageW(options_[control], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Window::ShowMessage(const std::string& text) { ShowMessageBox(window_, text); }

bool Win32Window::AskYesNo(const std::string& text) { return AskYesNoBox(window_, text); }

std::optional<std::string> Win32Window::PickFolder(const std::string& start) {
  return PickFolderDialog(window_, start);
}

std::optional<int> Win32Window::ChooseLine(const std::string& text,
                                           const std::vector<std::string>& lines) {
  return ChooseLineDialog(window_, text, lines);
}

void Win32Window::EndProgram() { ExitProcess(0); }

// ---- WindowMover ----------------------------------------------------------

void Win32Window::ReleaseCapture() { ::ReleaseCapture(); }

// DefWindowProc answers a press on the caption with the system's move loop,
// which follows the pointer until the left button is released, then returns.
void Win32Window::MoveWithPointer() { SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0); }

}  // namespace veltrask::ui
