/*
 * Holds the panel's controls in one constant table and answers questions about it: where each
 * control lies, what is under a point, where the focus goes next. StoredBox turns the table's
 * twips into layout pixels and DrawnBox adjusts that box to the picture shown; hit-testing,
 * tooltips and screen-reader names build on these boxes. Zoom converts between layout and screen
 * pixels in integers, so a screen point has to pass through ToLayout before ControlAt can use it.
 */
#include "ui/layout.h"

#include <algorithm>

#include "game/game.h"

namespace veltrask::ui {
namespace {

constexpr Font kDefault = {nullptr, 0, 400};
constexpr Font kTahoma = {"Tahoma", 9.75, 400};
constexpr Font kTahomaBold = {"Tahoma", 9.75, 700};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kRed = {255, 0, 0};
// Fills a colour field whose has_ flag is false; TextColorOf and LabelFillOf test the flag first,
// so this black is not used as a colour.
constexpr Rgb kNone = {0, 0, 0};

// The option button of scene entry `index`: its name and caption are the
// catalogue's.
constexpr ControlEntry Option(size_t index, int left, int top, int width, int height, int tab) {
  return {game::kScenes[index].option, ControlKind::kOption, left, top, width, height,
          game::kScenes[index].caption, kDefault, true, kWhite, false, kNone, Align::kLeft, false,
          true, tab, nullptr, nullptr, false};
}

constexpr ControlEntry Picture(const char* name, int left, int top, int width, int height,
                              bool visible, const char* picture, const char* tooltip = nullptr,
                              bool stretch = false) {
  return {name, ControlKind::kPicture, left, top, width, height, nullptr, kDefault, false, kNone,
          false, kNone, Align::kLeft, false, visible, -1, tooltip, picture, stretch};
}

}  // namespace

// An entry's place must equal its ControlId, and it also sets the depth: bg comes last because it
// lies behind everything. Option(index) therefore stands at place 5 - index. An entry too few
// would still compile and leave a zeroed one at the end.
const std::array<ControlEntry, kControlCount> kPanelControls = {{
    Option(5, 990, 3975, 3270, 270, 10),
    Option(4, 990, 3720, 2820, 270, 9),
    Option(3, 990, 3465, 2130, 270, 8),
    Option(2, 990, 3225, 2055, 255, 7),
    Option(1, 990, 2970, 1425, 270, 6),
    Option(0, 990, 2730, 2055, 255, 5),
    {"buffer_lbl", ControlKind::kLabel, 1650, 870, 645, 300, "hidden", kDefault, false, kNone,
     false, kNone, Align::kLeft, false, false, 4, nullptr, nullptr, false},
    {"Label8", ControlKind::kLabel, 990, 2400, 3570, 255, "Select your desired menu background :",
     kTahoma, true, kWhite, false, kNone, Align::kLeft, true, true, 3, nullptr, nullptr, false},
    {"Label9", ControlKind::kLabel, 825, 6720, 5610, 210, kWebAddress, kDefault, false, kNone, true,
     kRed, Align::kLeft, true, true, 2, "Pls send a mail if you wanna apply to hiring.", nullptr,
     false},
    Picture("Image1", 960, 210, 2040, 165, true, "Image1.jpg"),
    {"Label2", ControlKind::kLabel, 855, 1965, 5535, 255, "- drovane -", kTahoma, false, kNone,
     false, kNone, Align::kCenter, true, true, 1, nullptr, nullptr, false},
    {"Label1", ControlKind::kLabel, 840, 1770, 5535, 255, "Need For Speed : Most Wanted",
     kTahomaBold, false, kNone, false, kNone, Align::kCenter, true, true, 0, nullptr, nullptr,
     false},
    Picture("close_on", 4425, 0, 360, 450, false, "close_on.jpg"),
    Picture("minimize_on", 4020, 0, 360, 450, false, "minimize_on.jpg"),
    Picture("minimize", 5955, 0, 360, 450, true, nullptr, "Minimze to taskbar"),
    Picture("closeb", 6360, 0, 360, 450, true, nullptr, "Cancel & Exit"),
    Picture("minimize_def", 4860, 0, 360, 450, false, "minimize_def.jpg"),
    Picture("close_def", 5265, 0, 360, 450, false, "close_def.jpg"),
    Picture("apply_def", 375, 7245, 1125, 360, false, "apply_def.jpg"),
    Picture("apply_on", 990, 7245, 1125, 360, false, "apply_on.jpg"),
    Picture("apply", 5535, 7275, 1125, 360, true, nullptr),
    Picture("Image4", 3045, 0, 240, 480, true, "Image4.jpg"),
    Picture("Image3", 870, 0, 2175, 480, true, "Image3.jpg", nullptr, true),
    Picture("Image2", 255, 0, 645, 480, true, "Image2.jpg"),
    Picture("bg", 0, 0, 6960, 7875, true, "bg.jpg"),
}};

int TwipsToPixels(int twips) {
  // Half is 7 in integers: 7 twips give 14 / 15 = 0 pixels and 8 give 15 / 15 = 1. Negative values
  // are mirrored, so -8 gives -1.
  const int half = kTwipsPerPixel / 2;
  return twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
}

namespace {

// a / b rounded down, for b > 0 (C++ division rounds towards zero).
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Rounding -a down and negating rounds a up: 7 / 2 gives -(-4) = 4.
long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

}  // namespace

// floor(l * num / den + 1/2), in integers: floor((2 l num + den) / (2 den)).
int Zoom::Length(int layout) const {
  // At 3/2, length 1 gives floor(8 / 4) = 2 and -1 gives floor(-4 / 4) = -1, so halves go up on
  // both sides of zero. The 2LL widens the product before it can overflow an int.
  return static_cast<int>(FloorDiv(2LL * layout * num + den, 2LL * den));
}

PixelBox Zoom::Box(const PixelBox& layout) const {
  const int left = Length(layout.left), top = Length(layout.top);
  // Zooming the width by itself could open gaps. At 5/4, a box at 1 of width 1 has edges 1 and 3,
  // so it becomes 2 wide and meets its neighbour at 3; Length(1) alone would give 1.
  return {left, top, Length(layout.left + layout.width) - left,
          Length(layout.top + layout.height) - top};
}

// Length(l) <= s  <=>  2 l num + den < 2 den (s + 1)  <=>  l < (2 den s + den) / (2 num).
int Zoom::ToLayout(int screen) const {
  // The bound is strict, hence ceiling minus one. At 5/4, screen 2 gives 20 / 10 = 2, then 1:
  // layout pixel 1 covers screen pixels 1 and 2.
  return static_cast<int>(CeilDiv(2LL * den * screen + den, 2LL * num) - 1);
}

// Length(l) >= s  <=>  2 l num + den >= 2 den s  <=>  l >= (2 den s - den) / (2 num).
int Zoom::LayoutLength(int screen) const {
  // This bound is inclusive, so nothing is subtracted: at 5/4, screen 2 gives 12 / 10, rounded up
  // to 2.
  return static_cast<int>(CeilDiv(2LL * den * screen - den, 2LL * num));
}

Zoom FitZoom(Zoom wanted, PixelSize layout, PixelSize area) {
  if (area.width <= 0 || area.height <= 0 || layout.width <= 0 || layout.height <= 0) {
    return wanted;
  }
  Zoom zoom = wanted;
  // num / den > a / l  <=>  num l > a den
  const auto narrow_to = [&zoom](int available, int needed) {
    // Each call can only shrink the zoom, so the second keeps the limit set by the first. With 3/2
    // wanted, a 464 x 525 layout and a 1000 x 700 area, 3 * 525 > 700 * 2 gives 700/525, and the
    // width already fits.
    if (static_cast<long long>(zoom.num) * needed > static_cast<long long>(available) * zoom.den) {
      zoom = {available, needed};
    }
  };
  narrow_to(area.height, layout.height);
  narrow_to(area.width, layout.width);
  return zoom;
}

PixelBox StoredBox(ControlId control) {
  const ControlEntry& c = kPanelControls[control];
  return {TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width),
          TwipsToPixels(c.height)};
}

PixelBox DrawnBox(ControlId control, std::optional<PixelSize> picture) {
  PixelBox box = StoredBox(control);
  const ControlEntry& c = kPanelControls[control];
  // Without a picture the stored box stays, so a visible but empty picture control still takes the
  // pointer.
  if (c.kind == ControlKind::kPicture && !c.stretch && picture) {
    box.width = picture->width;
    box.height = picture->height;
  }
  return box;
}

PixelBox StoredPanelBox() {
  constexpr int kLeft = 0, kTop = 15;  // twips
  const PixelBox bg = StoredBox(kBg);
  return {TwipsToPixels(kLeft), TwipsToPixels(kTop), bg.width, bg.height};
}

int ControlAt(int x, int y, const PictureSizeOf& picture_size) {
  for (int i = 0; i < kControlCount; ++i) {
    const ControlId c = static_cast<ControlId>(i);
    // The table runs front to back, so the first hit is the topmost control. Hidden entries are
    // skipped before picture_size is asked.
    if (kPanelControls[c].visible && DrawnBox(c, picture_size(c)).Contains(x, y)) return i;
  }
  return -1;
}

std::vector<ControlId> FocusStops() {
  std::vector<ControlId> stops;
  for (size_t i = 0; i < kPanelControls.size(); ++i) {
    if (kPanelControls[i].kind == ControlKind::kOption) stops.push_back(static_cast<ControlId>(i));
  }
  // The table lists the option buttons with tab indexes 10 down to 5, so table order would move
  // the focus backwards.
  std::sort(stops.begin(), stops.end(), [](ControlId a, ControlId b) {
    return kPanelControls[a].tab_index < kPanelControls[b].tab_index;
  });
  return stops;
}

ControlId NextFocusStop(ControlId from, bool forward) {
  const std::vector<ControlId> stops = FocusStops();
  const auto at = std::find(stops.begin(), stops.end(), from);
  if (at == stops.end()) return forward ? stops.front() : stops.back();
  const size_t i = static_cast<size_t>(at - stops.begin());
  // Going back adds size - 1 because the index is unsigned and cannot drop below zero: with six
  // stops, 0 becomes 5 % 6 = 5, and forward from 5 wraps to 0.
  return stops[(i + (forward ? 1 : stops.size() - 1)) % stops.size()];
}

std::vector<AccessibleFace> AccessibleFaces() {
  return {{kApply, "Apply", StoredBox(kApply)},
          {kMinimize, "Minimize", StoredBox(kMinimize)},
          {kCloseb, "Close", StoredBox(kCloseb)}};
}

std::vector<ToolTip> ToolTips() {
  std::vector<ToolTip> tips;
  for (int i = 0; i < kControlCount; ++i) {
    const ControlId c = static_cast<ControlId>(i);
    if (kPanelControls[c].tooltip && kPanelControls[c].visible) {
      tips.push_back({c, kPanelControls[c].tooltip, StoredBox(c)});
    }
  }
  return tips;
}

Rgb TextColorOf(const ControlEntry& control) {
  return control.has_fore_color ? control.fore_color : kDefaultTextColor;
}

std::optional<Rgb> LabelFillOf(const ControlEntry& control) {
  // Transparency wins over a stored back colour: Label8 has white but fills nothing.
  if (control.transparent) return std::nullopt;
  return control.has_back_color ? control.back_color : kDefaultBackColor;
}

}  // namespace veltrask::ui
