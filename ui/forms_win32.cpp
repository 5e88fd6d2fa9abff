// The skinned window on Win32. Implements:
//  - ui::Forms: pictures, sizes, captions, option states and focus of the
//    layout's controls; the panel's and the window's geometry; the outlets for
//    the dialogs and the end.
//  - ui::WindowMover: the system's move loop for a drag on the background.
//  - The window itself: a borderless top-level window with a taskbar button,
//    and the panel, a child window that paints what ui::PaintPanel says into
//    an off-screen bitmap (no flicker), passes its pointer messages and the
//    option buttons' on to SkinPanel, and holds the six option buttons and the
//    tooltips.
#include "ui/forms_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "base/wide_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/dpi_win32.h"
#include "ui/first_paint.h"
#include "ui/panel_paint.h"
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

// Posted to the top-level window by Create once the window has painted: the
// tooltips and the picture buttons' face windows are made then.
constexpr UINT kAfterFirstPaintMessage = WM_APP + 1;

// WM_DPICHANGED (Windows 8.1 and later), which the headers name only for
// newer targets.
constexpr UINT kDpiChangedMessage = 0x02E0;

int Px(int twips) { return TwipsToPixels(twips); }

RECT ToRect(const PixelBox& b) { return {b.left, b.top, b.left + b.width, b.top + b.height}; }

COLORREF ToColorref(Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

// MK_LBUTTON, MK_RBUTTON and MK_MBUTTON of a mouse message's wParam as the
// mouse-button bits.
std::int16_t ButtonBits(WPARAM keys) {
  std::int16_t bits = 0;
  if (keys & MK_LBUTTON) bits |= kLeftButton;
  if (keys & MK_RBUTTON) bits |= kRightButton;
  if (keys & MK_MBUTTON) bits |= kMiddleButton;
  return bits;
}

// The button of a press, double-click or release message.
std::int16_t ButtonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      return kLeftButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
      return kRightButton;
    default:
      return kMiddleButton;
  }
}

// A font of `font`'s face and weight whose characters are `pixels` high.
HFONT MakeFont(const Font& font, int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, font.weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Wide(font.face).c_str());
}

// The width of each of `captions` in `font`.
std::vector<int> CaptionWidths(HDC dc, HFONT font, const std::vector<std::wstring>& captions) {
  std::vector<int> widths;
  HGDIOBJ old = SelectObject(dc, font);
  for (const std::wstring& caption : captions) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    widths.push_back(size.cx);
  }
  SelectObject(dc, old);
  return widths;
}

// The character height, in screen pixels, of `font` at `zoom`: its height at
// the layout's 96 dots per inch (8.25 pt is 11 pixels, 9.75 pt 13) zoomed and
// rounded, made smaller pixel by pixel while one of `captions` would be wider
// than its width at the layout's height, zoomed. A face's widths grow by whole
// pixels per letter, not in step with its height: with Wine's Tahoma at 17
// pixels (144 dots per inch), "Original (platform_crib)", which just fits its
// box at 11, was cut at its last letter.
int ZoomedHeight(const Font& font, const std::vector<std::wstring>& captions, const Zoom& zoom) {
  const int layout = static_cast<int>(std::lround(font.points * kLayoutDpi / 72.0));
  int height = static_cast<int>(std::lround(font.points * kLayoutDpi / 72.0 * zoom.Factor()));
  if (zoom.IsOne() || captions.empty()) return height;
  HDC dc = GetDC(nullptr);
  if (!dc) return height;
  HFONT base = MakeFont(font, layout);
  const std::vector<int> wanted = CaptionWidths(dc, base, captions);
  DeleteObject(base);
  for (; height > 1; --height) {
    HFONT zoomed = MakeFont(font, height);
    const std::vector<int> widths = CaptionWidths(dc, zoomed, captions);
    DeleteObject(zoomed);
    bool fits = true;
    for (size_t i = 0; i < widths.size(); ++i) fits = fits && widths[i] <= zoom.Length(wanted[i]);
    if (fits) break;
  }
  ReleaseDC(nullptr, dc);
  return height;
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

// Draws with GDI into the panel's device context, each layout box at the
// window's zoom: pictures from a memory DC (zoomed ones as they are), captions
// with DrawTextW in the zoomed font, which clips to the box it is given.
class Win32Window::Painter final : public PanelPainter {
 public:
  Painter(const Win32Window& window, HDC dc)
      : window_(window), dc_(dc), source_(CreateCompatibleDC(dc)) {}
  ~Painter() override {
    if (source_) DeleteDC(source_);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool Shows(const PixelBox& layout_box) override {
    RECT clip, drawn;
    const RECT box = ToRect(window_.zoom_.Box(layout_box));
    return GetClipBox(dc_, &clip) == ERROR || IntersectRect(&drawn, &clip, &box);
  }

  void DrawPicture(Picture picture, const PixelBox& layout_box, bool stretch) override {
    const Win32Bitmap* bitmap = BitmapOf(picture);
    if (!source_ || !bitmap || !bitmap->shown()) return;
    const PixelBox box = window_.zoom_.Box(layout_box);
    const int width = bitmap->shown_width(), height = bitmap->shown_height();
    HGDIOBJ old = SelectObject(source_, bitmap->shown());
    if (stretch || width != box.width || height != box.height) {
      // COLORONCOLOR repeats source pixels (nearest neighbour). A zoomed
      // picture differs from its box by a rounding pixel at most.
      SetStretchBltMode(dc_, COLORONCOLOR);
      StretchBlt(dc_, box.left, box.top, box.width, box.height, source_, 0, 0, width, height,
                 SRCCOPY);
    } else {
      BitBlt(dc_, box.left, box.top, box.width, box.height, source_, 0, 0, SRCCOPY);
    }
    SelectObject(source_, old);
  }

  void FillBox(const PixelBox& box, Rgb color) override {
    HBRUSH brush = CreateSolidBrush(ToColorref(color));
    if (!brush) return;
    const RECT r = ToRect(window_.zoom_.Box(box));
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }

  int WrappedHeight(ControlId control, const std::string& text, const PixelBox& box,
                    Align align) override {
    RECT needed = ToRect(window_.zoom_.Box(box));
    Text(control, text, &needed, DT_WORDBREAK | Format(align) | DT_CALCRECT);
    return window_.zoom_.LayoutLength(needed.bottom - needed.top);
  }

  void DrawCaption(ControlId control, const std::string& text, const PixelBox& box, Align align,
                   Rgb color, bool one_line) override {
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, ToColorref(color));
    RECT r = ToRect(window_.zoom_.Box(box));
    Text(control, text, &r, (one_line ? DT_SINGLELINE : DT_WORDBREAK) | Format(align));
  }

 private:
  static UINT Format(Align align) { return align == Align::kCenter ? DT_CENTER : DT_LEFT; }

  void Text(ControlId control, const std::string& text, RECT* box, UINT format) {
    HGDIOBJ old = SelectObject(dc_, window_.control_fonts_[control]);
    const std::wstring wide = Wide(text);
    DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), box, format);
    SelectObject(dc_, old);
  }

  const Win32Window& window_;
  HDC dc_;
  HDC source_;  // nullptr when none could be made: the pictures are left out
};

Win32Window::Win32Window(locate::LocatorSources& sources, apply::Elevation& elevation,
                         Outlets outlets)
    : OutletForms(std::move(outlets),
                  {[this](const std::string& text) { ShowMessageBox(window_, text); },
                   [this](const std::string& text) { return AskYesNoBox(window_, text); },
                   // No Wine prefixes to offer on Windows.
                   [this](const std::string& start, const std::vector<std::string>&) {
                     return PickFolderDialog(window_, start);
                   },
                   [this](const std::string& text, const std::vector<messages::ChoiceLine>& lines) {
                     return ChooseLineDialog(window_, text, lines);
                   },
                   [] { ExitProcess(0); }}),
      panel_(*this, *this, sources, elevation) {}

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
  if (!RegisterClasses()) return false;
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (kPanelControls[c].kind == ControlKind::kLabel) captions_[c] = kPanelControls[c].text;
  }

  const PixelBox stored = StoredPanelBox();
  panel_left_ = stored.left;
  panel_top_ = stored.top;
  panel_width_ = stored.width;
  panel_height_ = stored.height;
  window_width_ = panel_width_;
  window_height_ = panel_top_ + panel_height_;

  // The window opens on the primary monitor (ShowCentred): built at the
  // system's dots per inch, zoomed again below if that monitor's differ.
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  zoom_ = ZoomFor(WindowDpi(nullptr), primary);
  CreateFonts();

  // No minimise or maximise box; ShowWindow minimises a window without one.
  // WS_SYSMENU gives the taskbar button its menu. WS_EX_APPWINDOW: a taskbar
  // button for a popup window.
  window_ = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, Wide(kWindowTitle).c_str(),
                            WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0,
                            zoom_.Length(window_width_), zoom_.Length(window_height_), nullptr,
                            nullptr, instance, this);
  if (!window_) return false;
  // WS_EX_CONTROLPARENT: the dialog manager (IsDialogMessage on the top-level
  // window) walks into the panel to find the option buttons' tab stops.
  const PixelBox panel = zoom_.Box(stored);
  panel_window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, panel.left, panel.top,
                                  panel.width, panel.height, window_, nullptr, instance, this);
  if (!panel_window_ || !CreatePanelControls()) return false;

  // The pictures the window shows at start, on this thread: under Wine a thread
  // of their own, which would decode them while the windows are built, keeps
  // a megabyte more resident than the decodes need (3 ms for all, with the
  // imaging component's own 6 ms to load).
  codec_ = std::make_unique<PictureCodec>();
  DecodedPictures decoded = DecodeStartPictures(instance, *codec_);
  bitmaps_ = std::move(decoded.bitmaps);
  pictures_ = decoded.pictures;
  // The monitor's own dots per inch, and a background of another size than
  // the stored box, which fits the screen by its own size.
  const Zoom fitted = ZoomFor(WindowDpi(window_), primary);
  if (fitted.num * zoom_.den != zoom_.num * fitted.den) {
    ApplyZoom(fitted);
  } else {
    ZoomPictures();
  }
  panel_.Start();
  ShowCentred(show);
  // The tooltips are not needed for the first frame, and no pointer rests on a
  // control long enough for one before the message loop has made them.
  PostMessageW(window_, kAfterFirstPaintMessage, 0, 0);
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

// The fonts at zoom_; the ones made before stay in fonts_ (ApplyZoom
// deletes them once nothing uses them).
void Win32Window::CreateFonts() {
  std::vector<std::pair<Font, HFONT>> made;
  const auto font_for = [&](const Font& font) {
    for (const auto& [f, handle] : made) {
      if (SameFont(f, font)) return handle;
    }
    // The shown captions in this font.
    std::vector<std::wstring> captions;
    for (const ControlEntry& entry : kPanelControls) {
      const Font& own = entry.font.face ? entry.font : kWindowFont;
      if (entry.text && entry.visible && SameFont(own, font)) captions.push_back(Wide(entry.text));
    }
    HFONT handle = MakeFont(font, ZoomedHeight(font, captions, zoom_));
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

  // Created in tab order, each a tab stop, the first starting their group
  // (WS_GROUP): a dialog's group of option buttons, as the dialog manager and
  // screen readers see it. Tab and the arrow keys are the panel's own
  // (TranslateKey), so that they move the same way as on every toolkit.
  for (ControlId c : tab_order) {
    const ControlEntry& entry = kPanelControls[c];
    const RECT box = ToRect(zoom_.Box(StoredBox(c)));
    DWORD style = WS_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON;
    if (c == tab_order.front()) style |= WS_GROUP;
    if (entry.visible) style |= WS_VISIBLE;
    HWND option = CreateWindowExW(
        0, WC_BUTTONW, Wide(entry.text).c_str(), style, box.left, box.top, box.right - box.left,
        box.bottom - box.top, panel_window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstChildId + c)), instance_, nullptr);
    if (!option) return false;
    SendMessageW(option, WM_SETFONT, reinterpret_cast<WPARAM>(control_fonts_[c]), FALSE);
    // Pointer input over an option button goes to it, not to the panel.
    SetWindowSubclass(option, OptionProc, c, reinterpret_cast<DWORD_PTR>(this));
    if (entry.has_back_color) back_brushes_[c] = CreateSolidBrush(ToColorref(entry.back_color));
    options_[c] = option;
  }
  return true;
}

// The face windows show the panel's own pixels, so the first frame is the
// same without them; made after it, they cost it nothing. One that cannot be
// made leaves its button without a name.
void Win32Window::AddFaces() {
  for (const AccessibleFace& f : AccessibleFaces()) {
    const PixelBox box = zoom_.Box(f.box);
    HWND face = CreateWindowExW(0, kFaceClass, Wide(f.name).c_str(), WS_CHILD | WS_VISIBLE,
                                box.left, box.top, box.width, box.height, panel_window_,
                                nullptr, instance_, this);
    if (face) faces_.push_back(face);
  }
}

void Win32Window::AddTooltips() {
  // TTS_NOPREFIX: "&" in a tip is shown as it is, not taken as an accelerator.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  if (!tooltip_) return;
  for (const ToolTip& tip : ToolTips()) {
    std::wstring text = Wide(tip.text);
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    // TTF_SUBCLASS: the tooltip watches the panel's mouse messages itself.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = panel_window_;
    tool.uId = static_cast<UINT_PTR>(tip.control);
    tool.rect = ToRect(zoom_.Box(tip.box));
    tool.hinst = instance_;
    tool.lpszText = text.data();  // copied by the tooltip
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void Win32Window::ShowCentred(int show) {
  // The geometry that the start-up gave while the window was hidden, at once.
  placed_ = true;
  PlacePanel();
  const int w = zoom_.Length(window_width_), h = zoom_.Length(window_height_);
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  // Within the work area: a task bar does not cover a window that fits it.
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &info)) {
    const RECT& work = info.rcWork;
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  }
  SetWindowPos(window_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, show);
  // The focus that the start-up gave while the window was hidden (FocusControl).
  if (saved_focus_) SetFocus(saved_focus_);
  // UpdateWindow returns once the window and all its children have painted
  // (RDW_UPDATENOW | RDW_ALLCHILDREN).
  UpdateWindow(window_);
  AfterFirstPaint();
}

Zoom Win32Window::ZoomFor(int dpi, HMONITOR monitor) {
  const PixelBox stored = StoredBox(kBg);
  const std::optional<PixelSize> bg = PictureSize(kBg);
  const PixelSize layout = bg ? *bg : PixelSize{stored.width, stored.height};
  PixelSize area = {0, 0};
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    area = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
  }
  return FitZoom({dpi, kLayoutDpi}, layout, area);
}

void Win32Window::ZoomPictures() {
  for (const auto& bitmap : bitmaps_) {
    bool stretched = false;
    for (size_t c = 0; c < kPanelControls.size(); ++c) {
      if (kPanelControls[c].stretch && BitmapOf(pictures_[c]) == bitmap.get()) stretched = true;
    }
    ZoomPicture(*bitmap, zoom_, stretched);
  }
}

void Win32Window::ApplyZoom(const Zoom& zoom) {
  zoom_ = zoom;
  std::vector<HFONT> old_fonts = std::move(fonts_);
  fonts_.clear();
  CreateFonts();
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (options_[c]) {
      SendMessageW(options_[c], WM_SETFONT, reinterpret_cast<WPARAM>(control_fonts_[c]), FALSE);
    }
  }
  for (HFONT font : old_fonts) DeleteObject(font);
  ZoomPictures();
  PlaceControls();
  if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Every window of the panel, and the window itself, where zoom_ puts them.
void Win32Window::PlaceControls() {
  if (!window_) return;
  constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  if (placed_) {
    SetWindowPos(window_, nullptr, 0, 0, zoom_.Length(window_width_),
                 zoom_.Length(window_height_), kKeep | SWP_NOMOVE);
  }
  PlacePanel();
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (!options_[c]) continue;
    const PixelBox box = zoom_.Box(StoredBox(static_cast<ControlId>(c)));
    SetWindowPos(options_[c], nullptr, box.left, box.top, box.width, box.height, kKeep);
  }
  const std::vector<AccessibleFace> faces = AccessibleFaces();
  for (size_t i = 0; i < faces.size() && i < faces_.size(); ++i) {
    const PixelBox box = zoom_.Box(faces[i].box);
    SetWindowPos(faces_[i], nullptr, box.left, box.top, box.width, box.height, kKeep);
  }
  if (tooltip_) {
    for (const ToolTip& tip : ToolTips()) {
      TOOLINFOW tool = {};
      tool.cbSize = sizeof(tool);
      tool.hwnd = panel_window_;
      tool.uId = static_cast<UINT_PTR>(tip.control);
      tool.rect = ToRect(zoom_.Box(tip.box));
      SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

// Moved to a monitor with other dots per inch: the layout at that monitor's
// zoom, the window where Windows suggests (its top-left corner).
void Win32Window::OnDpiChanged(WPARAM wparam, const RECT& suggested) {
  ApplyZoom(ZoomFor(HIWORD(wparam), MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST)));
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    case WM_SETCURSOR:
      if (self->busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case kAfterFirstPaintMessage:
      if (!self->tooltip_) self->AddTooltips();
      if (self->faces_.empty()) self->AddFaces();
      return 0;
    case kDpiChangedMessage:
      self->OnDpiChanged(wparam, *reinterpret_cast<const RECT*>(lparam));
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
  switch (message) {
    case WM_ERASEBKGND:
      return TRUE;  // PaintContent covers every pixel
    case WM_PAINT:
      self->OnPaint(hwnd);
      return 0;
    case WM_PRINTCLIENT:
      self->PaintContent(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // The panel holds the pointer while a button pressed on it is down, so
      // that the release reaches it wherever it happens.
      if (GetCapture() != hwnd) SetCapture(hwnd);
      break;
    case WM_CAPTURECHANGED:
      self->panel_.OnPointerLost();
      return 0;
    case WM_SETCURSOR:
      // The option buttons ask their parent first (DefWindowProc).
      if (self->busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:  // radio buttons ask for their background with this
      return self->OnOptionColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_NOTIFY:
      // A button asks before it paints (NM_CUSTOMDRAW); CDRF_SKIPPOSTPAINT
      // leaves out its focus frame.
      if (reinterpret_cast<const NMHDR*>(lparam)->code == NM_CUSTOMDRAW) {
        const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lparam);
        if (draw->dwDrawStage == CDDS_PREPAINT && !self->focus_shown_) return CDRF_SKIPPOSTPAINT;
        return CDRF_DODEFAULT;
      }
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  const POINT at = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (self->OnPointerMessage(message, wparam, at)) return 0;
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

// The button handles its own input first: a press gives it the focus and the
// capture, and its release checks it. Passed on before that, a release would
// let the pointer go (SkinPanel's ReleaseCapture) and with it the button's
// press: WM_CAPTURECHANGED makes a button forget it, and the click is lost.
LRESULT CALLBACK Win32Window::OptionProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR control, DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, OptionProc, control);
  const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
  // An option button that BM_SETCHECK unchecks drops WS_TABSTOP (Windows and
  // Wine alike, so that Tab goes to the checked one of a group); here each
  // stays a tab stop.
  if (message == BM_SETCHECK) {
    SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) | WS_TABSTOP);
  }
  auto* window = reinterpret_cast<Win32Window*>(self);
  POINT at = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (window->panel_window_ && message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
    MapWindowPoints(hwnd, window->panel_window_, &at, 1);
    window->OnPointerMessage(message, wparam, at);
  }
  return result;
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
// face window, which shows the panel's pixels under it. Each band of at most
// kBandRows rows is painted off screen, then copied (no flicker); a band's
// paint leaves out what lies outside it (PanelPainter::Shows), and a buffer
// of the whole panel would hold a megabyte at the layout's size.
void Win32Window::OnPaint(HWND target) {
  constexpr int kBandRows = 128;
  POINT origin = {0, 0};  // target's top-left corner on the panel
  if (target != panel_window_) MapWindowPoints(target, panel_window_, &origin, 1);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(target, &ps);
  const RECT& r = ps.rcPaint;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w > 0 && h > 0) {
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bits = buffer ? CreateCompatibleBitmap(dc, w, std::min(h, kBandRows)) : nullptr;
    if (bits) {
      HGDIOBJ old = SelectObject(buffer, bits);
      Painter painter(*this, buffer);
      for (int top = r.top; top < r.bottom; top += kBandRows) {
        const int rows = std::min(kBandRows, static_cast<int>(r.bottom) - top);
        SetViewportOrgEx(buffer, -(origin.x + r.left), -(origin.y + top), nullptr);
        PaintContent(buffer, painter);
        BitBlt(dc, r.left, top, w, rows, buffer, origin.x + r.left, origin.y + top, SRCCOPY);
      }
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

// The window face's grey where no picture lies, then the panel.
void Win32Window::PaintContent(HDC dc) {
  Painter painter(*this, dc);
  PaintContent(dc, painter);
}

void Win32Window::PaintContent(HDC dc, Painter& painter) {
  const RECT all = {0, 0, zoom_.Length(panel_width_), zoom_.Length(panel_height_)};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  PaintPanel(*this, painter);
}

bool Win32Window::OnPointerMessage(UINT message, WPARAM wparam, POINT screen) {
  const std::int16_t held = ButtonBits(wparam);
  const POINT at = {zoom_.ToLayout(screen.x), zoom_.ToLayout(screen.y)};
  switch (message) {
    case WM_MOUSEMOVE:
      panel_.OnPointerMove(at.x, at.y, held);
      return true;
    // An option button's class has CS_DBLCLKS: a quick second press comes as
    // a double click, and is a press like the first.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      panel_.OnPointerDown(at.x, at.y, ButtonOf(message), held);
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      panel_.OnPointerUp(at.x, at.y, ButtonOf(message), held);
      return true;
    default:
      return false;
  }
}

LRESULT Win32Window::OnOptionColor(HDC dc, HWND option) {
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (options_[c] != option || !back_brushes_[c]) continue;
    const ControlEntry& entry = kPanelControls[c];
    SetBkColor(dc, ToColorref(entry.back_color));
    SetTextColor(dc, ToColorref(TextColorOf(entry)));
    return reinterpret_cast<LRESULT>(back_brushes_[c]);
  }
  return DefWindowProcW(panel_window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(option));
}

// ---- Helpers --------------------------------------------------------------

std::string Win32Window::PictureShown(ControlId control) const {
  const Win32Bitmap* bitmap = BitmapOf(pictures_[control]);
  return bitmap ? bitmap->file : "";
}

void Win32Window::InvalidateControl(ControlId control) {
  if (!panel_window_) return;
  const RECT extent = ToRect(zoom_.Box(DrawnBox(control, PictureSize(control))));
  // RDW_ALLCHILDREN: the face windows over the buttons repaint too.
  RedrawWindow(panel_window_, &extent, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- Forms ----------------------------------------------------------------

void Win32Window::SetPicture(ControlId control, Picture picture) {
  if (pictures_[control] == picture) return;
  Decode(picture);
  // Before the window is first shown there is nothing to repaint: the first
  // paint paints everything.
  const bool shown = window_ && IsWindowVisible(window_);
  if (shown) InvalidateControl(control);  // what it showed
  pictures_[control] = picture;
  if (!shown) return;
  InvalidateControl(control);
  RedrawWindow(panel_window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A hover face is decoded when a button first shows it (0.06 ms for apply_on
// under Wine), and zoomed as the window is.
void Win32Window::Decode(Picture picture) {
  for (const auto& bitmap : bitmaps_) {
    if (reinterpret_cast<Picture>(bitmap.get()) != picture || bitmap->decoded) continue;
    if (codec_) codec_->Decode(instance_, *bitmap);
    ZoomPicture(*bitmap, zoom_, /*stretched=*/false);  // only the buttons show it
  }
}

std::optional<PixelSize> Win32Window::PictureSize(ControlId control) {
  const Win32Bitmap* bitmap = BitmapOf(pictures_[control]);
  if (!bitmap || !bitmap->handle) return std::nullopt;
  return PixelSize{bitmap->width, bitmap->height};
}

void Win32Window::SetPanelWidth(int twips) {
  if (Px(twips) == panel_width_) return;
  panel_width_ = Px(twips);
  PlacePanel();
  panel_.OnResize();
}

void Win32Window::SetPanelHeight(int twips) {
  if (Px(twips) == panel_height_) return;
  panel_height_ = Px(twips);
  PlacePanel();
  panel_.OnResize();
}

void Win32Window::PlacePanel() {
  if (!placed_) return;
  const PixelBox box = zoom_.Box({panel_left_, panel_top_, panel_width_, panel_height_});
  SetWindowPos(panel_window_, nullptr, box.left, box.top, box.width, box.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32Window::PanelExtentWidth() { return panel_width_ * kTwipsPerPixel; }
int Win32Window::PanelExtentHeight() { return panel_height_ * kTwipsPerPixel; }

void Win32Window::SetPanelLeft(int twips) {
  panel_left_ = Px(twips);
  PlacePanel();
}

void Win32Window::SetPanelTop(int twips) {
  panel_top_ = Px(twips);
  PlacePanel();
}

// The window has no border, so its outer size is its client size.
void Win32Window::SetWindowWidth(int twips) {
  window_width_ = Px(twips);
  if (placed_) SetWindowPos(window_, nullptr, 0, 0, zoom_.Length(window_width_), zoom_.Length(window_height_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::SetWindowHeight(int twips) {
  window_height_ = Px(twips);
  if (placed_) SetWindowPos(window_, nullptr, 0, 0, zoom_.Length(window_width_), zoom_.Length(window_height_),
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

std::optional<ControlId> Win32Window::FocusedControl() {
  HWND focus = GetFocus();
  for (ControlId c : FocusStops()) {
    if (focus && options_[c] == focus) return c;
  }
  return std::nullopt;
}

// A hidden window takes no focus (SetFocus would activate it): the option is
// kept as the window's focused child, which it gets when it is shown
// (ShowCentred) and whenever the window is activated (OnActivate).
void Win32Window::FocusControl(ControlId control, FocusBy by) {
  HWND option = options_[control];
  if (!option) return;
  if (by == FocusBy::kKeyboard && !focus_shown_) {
    focus_shown_ = true;
    // The frames a button draws as it loses or takes the focus are drawn
    // over its last paint (XOR); each is painted whole again.
    for (HWND o : options_) {
      if (o) InvalidateRect(o, nullptr, FALSE);
    }
  }
  saved_focus_ = option;
  if (IsWindowVisible(window_)) SetFocus(option);
}

void Win32Window::SelectOption(ControlId control) {
  for (ControlId c : FocusStops()) {
    if (options_[c]) {
      SendMessageW(options_[c], BM_SETCHECK, c == control ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void Win32Window::SetBusy(bool busy) {
  busy_ = busy;
  // SetCursor shows at once over a window of this thread; while the message
  // loop does not run, nothing changes it back. Idle, the class cursor.
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

bool Win32Window::TranslateKey(const MSG& msg) {
  if (!window_ || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)) return false;
  if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd)) return false;
  Key key = Key::kOther;
  switch (msg.wParam) {
    case VK_RETURN: key = Key::kEnter; break;
    case 'A': key = Key::kLetterA; break;
    case VK_TAB: key = Key::kTab; break;
    case VK_UP: key = Key::kUp; break;
    case VK_DOWN: key = Key::kDown; break;
    case VK_LEFT: key = Key::kLeft; break;
    case VK_RIGHT: key = Key::kRight; break;
    default: return false;
  }
  KeyModifiers modifiers;
  modifiers.alt = (msg.lParam & (1 << 29)) != 0;  // the context code: Alt is down
  modifiers.ctrl = GetKeyState(VK_CONTROL) < 0;
  modifiers.shift = GetKeyState(VK_SHIFT) < 0;
  return panel_.OnKey(key, modifiers);
}

// ---- WindowMover ----------------------------------------------------------

void Win32Window::ReleaseCapture() { ::ReleaseCapture(); }

// DefWindowProc answers a press on the caption with the system's move loop,
// which follows the pointer until the left button is released, then returns.
void Win32Window::MoveWithPointer() { SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0); }

}  // namespace veltrask::ui
