// The skinned window on Win32: ui::Forms and ui::WindowMover over a borderless
// top-level window that holds one child, the panel.
//
// The panel draws its pictures and labels itself (they are windowless, as in
// the layout table); the six option buttons are real child windows, and so is
// a face window over each picture button, which only carries its name for
// Active Accessibility and shows the panel's pixels. The pictures are the
// JPEGs built into the exe (ui/pictures_win32.h): those shown at start decoded
// by Create, each hover face when a button first shows it; the dialogs are
// ui/dialogs_win32.h's.
// The layout is made for 96 dots per inch. The exe is per-monitor DPI aware
// (app/veltrask.manifest): the window draws itself at the dots per inch of its
// monitor (ui/dpi_win32.h), pictures, text, option buttons and pointer input
// zoomed together (ui::Zoom), and smaller where the zoomed window would not
// fit the monitor's work area; moved to a monitor with other dots per inch
// (WM_DPICHANGED), it zooms again.
//
// Needs the common controls registered (InitCommonControlsEx) before Create;
// GDI+ is started where a picture is zoomed (ui/pictures_win32.h).
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apply/elevation.h"
#include "locate/game_locator.h"
#include "ui/forms.h"
#include "ui/frm_drag.h"
#include "ui/skin_panel.h"

namespace veltrask::ui {

struct Win32Bitmap;
class PictureCodec;

class Win32Window final : public OutletForms, public WindowMover {
 public:
  // How the window tells and asks the user something and how it ends the
  // program; an empty function means the real thing: the message boxes and
  // dialogs of ui/dialogs_win32.h, owned by the window, and ExitProcess(0).
  using Outlets = ui::Outlets;

  // `sources` is where Apply looks for the game; it must outlive the window.
  // `elevation`: whether Apply may offer a restart as administrator.
  explicit Win32Window(locate::LocatorSources& sources,
                       apply::Elevation& elevation = apply::NoElevation::Instance(),
                       Outlets outlets = {});
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Builds the window, the panel and its controls with the pictures built into
  // `instance` and the icon group `icon_group` of `instance`, at the zoom of
  // the primary monitor, runs the panel's start-up (SkinPanel::Start), then
  // shows the window centred on the whole screen (within its work area) with
  // `show` (wWinMain's), the focus on Option1. False when a window
  // could not be created; GetLastError says why. A picture that does not decode
  // is left out (its control shows nothing). The tooltips and the picture
  // buttons' face windows are added by the message loop's first round, after
  // the window has painted.
  bool Create(HINSTANCE instance, int show, int icon_group);

  // The top-level window, for IsDialogMessage in the message loop (after
  // TranslateKey); nullptr once it is destroyed. Destroying it ends the
  // message loop.
  HWND hwnd() const { return window_; }

  // The panel: the window's only child, which takes the pointer.
  HWND panel() const { return panel_window_; }

  // For the message loop, before IsDialogMessage: a key pressed in the window
  // (WM_KEYDOWN, WM_SYSKEYDOWN) as SkinPanel::OnKey takes it. True when the
  // panel kept it (Enter, Alt+A: Apply; Tab and the arrow keys, which move
  // the focus among the option buttons here, not in the dialog manager): the
  // message is then done with (no WM_CHAR or WM_SYSCHAR follows, so no beep).
  // False for every other message, which goes on as before (Space to the
  // focused option button).
  bool TranslateKey(const MSG& msg);

  // Whether the pointer shows the busy cursor over the window (SetBusy).
  bool busy() const { return busy_; }

  // The file name (as in assets/) of the picture a picture control shows;
  // empty when it shows none.
  std::string PictureShown(ControlId control) const;

  // How the layout is shown: screen pixels per layout pixel.
  const Zoom& zoom() const { return zoom_; }

  // Forms.
  Picture PictureOf(ControlId control) override { return pictures_[control]; }
  void SetPicture(ControlId control, Picture picture) override;
  std::optional<PixelSize> PictureSize(ControlId control) override;
  void SetPanelWidth(int twips) override;
  void SetPanelHeight(int twips) override;
  int PanelExtentWidth() override;
  int PanelExtentHeight() override;
  void SetPanelLeft(int twips) override;
  void SetPanelTop(int twips) override;
  void SetWindowWidth(int twips) override;
  void SetWindowHeight(int twips) override;
  void MinimizeWindow() override;
  std::string Caption(ControlId control) override;
  void SetCaption(ControlId control, const std::string& text) override;
  bool OptionSelected(ControlId control) override;
  std::optional<ControlId> FocusedControl() override;
  // The option buttons leave out their focus frame (custom draw,
  // CDRF_SKIPPOSTPAINT) until the first move by the keyboard. Not through the
  // window's UI state (UISF_HIDEFOCUS): Wine's buttons do not read it, and
  // Wine turns the system's keyboard cues on where Windows has them off.
  void FocusControl(ControlId control, FocusBy by) override;
  // BM_SETCHECK on each option button: no click is simulated, so the
  // panel's pointer input sees nothing.
  void SelectOption(ControlId control) override;
  // The wait cursor (IDC_WAIT) over the window and its children: set at once
  // and kept on each WM_SETCURSOR while busy.
  void SetBusy(bool busy) override;

  // WindowMover.
  void ReleaseCapture() override;
  void MoveWithPointer() override;

 private:
  class Painter;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK FaceProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK OptionProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR control, DWORD_PTR self);

  bool RegisterClasses();
  bool CreatePanelControls();
  void CreateFonts();
  void AddTooltips();
  void AddFaces();
  void ShowCentred(int show);
  // The zoom at `dpi` for a window whose background is bg's picture (the
  // stored box without one), fitted into `monitor`'s work area.
  Zoom ZoomFor(int dpi, HMONITOR monitor);
  // Shows the layout at `zoom`: fonts, pictures, the panel's controls, the
  // tooltips' boxes and the window's size; repaints.
  void ApplyZoom(const Zoom& zoom);
  void PlaceControls();
  // The panel's window where its layout box lies, zoomed; nothing before
  // ShowCentred, which places it and the window once.
  void PlacePanel();
  void ZoomPictures();  // each picture at zoom_ (ZoomPicture)
  // Decodes `picture` if it is one of bitmaps_ not decoded yet (a hover face).
  void Decode(Picture picture);
  void OnDpiChanged(WPARAM wparam, const RECT& suggested);

  // Top-level window.
  bool OnActivate(WPARAM wparam);  // true: focus restored
  void OnNcDestroy();

  // Panel.
  void OnPaint(HWND target);  // the panel, or a face window over a picture button
  void PaintContent(HDC dc);
  void PaintContent(HDC dc, Painter& painter);  // with `painter`, which draws into `dc`
  // A mouse message to the panel or to an option button as the panel's pointer
  // input, at `screen`, the panel's screen pixels; false for any other message.
  bool OnPointerMessage(UINT message, WPARAM wparam, POINT screen);
  LRESULT OnOptionColor(HDC dc, HWND option);

  void InvalidateControl(ControlId control);

  SkinPanel panel_;
  HINSTANCE instance_ = nullptr;
  int icon_group_ = 0;
  HWND window_ = nullptr;
  HWND panel_window_ = nullptr;
  HWND tooltip_ = nullptr;
  std::array<HWND, kControlCount> options_{};  // the option buttons; nullptr for the rest

  std::vector<std::unique_ptr<Win32Bitmap>> bitmaps_;  // every picture built into the exe
  std::unique_ptr<PictureCodec> codec_;  // decodes the pictures; kept for the hover faces
  std::array<Picture, kControlCount> pictures_{};
  std::array<std::string, kControlCount> captions_;  // labels

  HFONT window_font_ = nullptr;
  std::vector<HFONT> fonts_;  // all fonts made, window_font_ too
  std::array<HFONT, kControlCount> control_fonts_{};
  std::array<HBRUSH, kControlCount> back_brushes_{};  // option buttons' background

  Zoom zoom_;
  int panel_left_ = 0, panel_top_ = 0, panel_width_ = 0, panel_height_ = 0;  // layout pixels
  int window_width_ = 0, window_height_ = 0;  // layout pixels, as Load set them
  HWND saved_focus_ = nullptr;  // keyboard focus while the window is inactive or not shown
  bool focus_shown_ = false;    // the focused option button shows its frame (FocusControl)
  bool busy_ = false;
  bool placed_ = false;  // ShowCentred has placed the window: geometry goes to it at once
  std::vector<HWND> faces_;     // the picture buttons' face windows
};

}  // namespace veltrask::ui
