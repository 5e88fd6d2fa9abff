// The skinned panel's controls: one table, front to back, with everything the
// toolkit needs to build them. Positions and sizes are twips (15 per pixel at
// 96 dots per inch) from the panel's top-left corner.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/version.h"

namespace veltrask::ui {

enum class ControlKind { kOption, kLabel, kPicture };
enum class Align { kLeft, kCenter };

struct Rgb {
  std::uint8_t r, g, b;
};

struct Font {
  const char* face;  // nullptr: the toolkit's default control font
  double points;
  int weight;        // 400 regular, 700 bold
};

struct ControlEntry {
  const char* name;
  ControlKind kind;
  int left, top, width, height;  // twips
  const char* text;              // caption; nullptr for pictures
  Font font;
  bool has_back_color;
  Rgb back_color;
  bool has_fore_color;
  Rgb fore_color;
  Align align;
  bool transparent;     // labels: the background shows through
  bool visible;
  int tab_index;        // -1: pictures have none
  const char* tooltip;  // nullptr: none
  const char* picture;  // the built-in picture it stores (file name in assets/), or nullptr
  bool stretch;         // the picture is scaled to the control's box
};

// The controls, by their place in the table (front to back).
enum ControlId : int {
  kOption6, kOption5, kOption4, kOption3, kOption2, kOption1,
  kBufferLbl, kLabel8, kLabel9, kImage1, kLabel2, kLabel1,
  kCloseOn, kMinimizeOn, kMinimize, kCloseb, kMinimizeDef, kCloseDef,
  kApplyDef, kApplyOn, kApply, kImage4, kImage3, kImage2, kBg,
  kControlCount
};

extern const std::array<ControlEntry, kControlCount> kPanelControls;

// The table's entry for `control`.
inline const ControlEntry& EntryOf(ControlId control) {
  return kPanelControls[static_cast<std::size_t>(control)];
}

constexpr int kTwipsPerPixel = 15;

// The window's own settings.
constexpr const char* kWindowTitle = "Veltrask";
constexpr Font kWindowFont = {"Tahoma", 8.25, 400};
// The web address shown by Label9 and carried by the exe's version record.
constexpr const char* kWebAddress = VELTRASK_WEB_ADDRESS;

// The holders of the hover faces, which the window shows only while the
// pointer is over their buttons (SkinPanel::OnMouseMove), never at start: a
// toolkit need not decode them before its first frame.
constexpr std::array<ControlId, 3> kHoverHolders = {kApplyOn, kCloseOn, kMinimizeOn};

// The option button of scene entry `index` (0 for Option1).
constexpr ControlId OptionControl(int index) { return static_cast<ControlId>(kOption1 - index); }

// ---- Pixels, at 96 dots per inch ----------------------------------------

struct PixelSize {
  int width, height;
};

struct PixelBox {
  int left, top, width, height;
  bool Contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
  bool operator==(const PixelBox& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

// Twips to pixels, rounded to the nearest pixel (halves away from zero).
int TwipsToPixels(int twips);

// How a window shows the layout, whose pixels are those of a 96 dots per inch
// screen: every length and position times num / den, in the screen's own
// pixels. Windows: the monitor's dots per inch over 96; both builds: smaller
// where the window would not fit its screen (FitZoom). Positions are scaled
// and rounded, and a box is scaled by its edges, so boxes that touch still
// touch, and ToLayout maps each screen pixel back into the one layout pixel
// whose zoomed box holds it: drawing and hit-testing agree.
struct Zoom {
  int num = 1, den = 1;  // both > 0

  bool IsOne() const { return num == den; }
  double Factor() const { return static_cast<double>(num) / den; }

  // A layout position or length on the screen: rounded, halves up.
  int Length(int layout) const;
  // A layout box on the screen: its left and top edges and its right and
  // bottom edges zoomed.
  PixelBox Box(const PixelBox& layout) const;
  // The layout position of screen position `screen`: the largest l with
  // Length(l) <= screen (negative outside the window's top or left edge).
  int ToLayout(int screen) const;
  // The smallest layout length whose zoomed length is at least `screen`.
  int LayoutLength(int screen) const;
};

// The zoom at which a layout of `layout` pixels is shown on a screen whose
// free area (without panels and task bars) is `area` screen pixels: `wanted`,
// or the largest zoom at which the whole layout fits the area, where `wanted`
// does not; the layout keeps its proportions. An empty area changes nothing.
Zoom FitZoom(Zoom wanted, PixelSize layout, PixelSize area);

// A control's box as the table stores it.
PixelBox StoredBox(ControlId control);

// Where a control is drawn and takes the pointer: its stored box, except that
// a picture control showing a picture that it does not stretch takes that
// picture's size (`picture`: the size of what it shows, nullopt for nothing).
PixelBox DrawnBox(ControlId control, std::optional<PixelSize> picture);

// The panel as the window stores it: at (0, 15) twips, one pixel below the
// window's top edge, as large as bg's stored box. WndMainLoad moves it to the
// corner once the panel has taken bg's size.
PixelBox StoredPanelBox();

// The size of the picture a control shows now; nullopt when it shows none.
using PictureSizeOf = std::function<std::optional<PixelSize>(ControlId)>;

// The topmost shown control whose drawn box holds the point (panel pixels), or
// -1. Hidden controls take no pointer input.
int ControlAt(int x, int y, const PictureSizeOf& picture_size);

// The controls that take the keyboard focus, in tab order: the option buttons,
// Option1 to Option6. Labels and pictures never take it.
std::vector<ControlId> FocusStops();

// The focus stop that Tab (`forward`) or Shift+Tab moves to from `from`,
// wrapping at both ends; from a control that is no focus stop, the first or the
// last.
ControlId NextFocusStop(ControlId from, bool forward);

// A face over a picture button, which carries the name a screen reader gives
// the button ("Apply", "Minimize", "Close") over its stored box. Nothing shows
// it, and it takes neither the pointer nor the focus.
struct AccessibleFace {
  ControlId control;
  const char* name;
  PixelBox box;
};
std::vector<AccessibleFace> AccessibleFaces();

// The tooltips: each shown control with a tip in the table, over its stored
// box.
struct ToolTip {
  ControlId control;
  const char* text;
  PixelBox box;
};
std::vector<ToolTip> ToolTips();

// A label's colours where the table gives none: text in black; an opaque label
// fills its box with the window face's grey. Transparent labels fill nothing.
constexpr Rgb kDefaultTextColor = {0, 0, 0};
constexpr Rgb kDefaultBackColor = {240, 240, 240};
Rgb TextColorOf(const ControlEntry& control);
std::optional<Rgb> LabelFillOf(const ControlEntry& control);  // nullopt: transparent

}  // namespace veltrask::ui
