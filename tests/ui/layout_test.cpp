// The layout table's rules that both window adapters draw and hit-test by.
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>

namespace veltrask::ui {
namespace {

// What each picture control shows at start-up, at the table's sizes: the
// holders and decorations their own pictures, the three buttons their resting
// faces, which have the buttons' sizes.
std::optional<PixelSize> AtStartUp(ControlId c) {
  // The size is the stored box's width and height with the position dropped. Labels and option
  // buttons give nullopt, the same value a picture control has when its picture is absent, and
  // DrawnBox then falls back to the stored box.
  const PixelBox box = StoredBox(c);
  if (kPanelControls[c].kind != ControlKind::kPicture) return std::nullopt;
  return PixelSize{box.width, box.height};
}

// Fifteen twips make a pixel and the result goes to the nearest whole one: 22 / 15 is 1.47 and
// gives 1, 23 / 15 is 1.53 and gives 2. Negative values mirror the positive ones. Adding 7 and
// dividing would pass the positive cases but turn -8 into (-8 + 7) / 15 = 0 instead of -1.
TEST(Layout, TwipsBecomePixelsRounded) {
  const std::pair<int, int> cases[] = {{0, 0},     {15, 1},   {7, 0},    {8, 1},   {22, 1},
                                       {23, 2},    {6960, 464}, {7875, 525}, {-7, 0}, {-8, -1}};
  for (const auto& [twips, pixels] : cases) {
    SCOPED_TRACE(twips);
    EXPECT_EQ(TwipsToPixels(twips), pixels);
  }
}

// The position comes from the table in each case, while the size comes from the picture if there
// is one. kImage3 is the exception: its 1 x 32 picture is spread over the stored 145 x 32 box.
TEST(Layout, DrawnBoxes) {
  struct Case {
    ControlId control;
    std::optional<PixelSize> picture;
    PixelBox drawn;
  };
  const Case cases[] = {
      {kBg, PixelSize{464, 525}, {0, 0, 464, 525}},
      {kBg, PixelSize{640, 480}, {0, 0, 640, 480}},  // a picture takes its own size
      {kBg, std::nullopt, {0, 0, 464, 525}},         // no picture: the stored box
      {kApply, PixelSize{75, 24}, {369, 485, 75, 24}},
      {kImage3, PixelSize{1, 32}, {58, 0, 145, 32}},  // stretched to its box
      {kLabel8, std::nullopt, {66, 160, 238, 17}},
      {kOption1, std::nullopt, {66, 182, 137, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kPanelControls[c.control].name);
    EXPECT_EQ(DrawnBox(c.control, c.picture), c.drawn);
  }
  // The table keeps the panel one pixel down, while the skin panel's start-up test expects it at
  // 0, 0 once started.
  EXPECT_EQ(StoredPanelBox(), (PixelBox{0, 1, 464, 525}));
}

TEST(Layout, PointerGoesToTheTopmostShownControl) {
  struct Case {
    int x, y;  // pixels
    int control;
  };
  // Boxes overlap, so the order of the controls decides. kImage3 covers x 58 to 202 and y 0 to 31,
  // so 100, 17 lies in it too, yet kImage1 in front of it wins. The right edge is exclusive: at a
  // width of 464, x 463 is still kBg and x 464 is no control, reported as -1.
  const Case cases[] = {
      {400, 10, kMinimize}, {425, 10, kCloseb},  {422, 10, kBg},     // the strip between them
      {300, 10, kBg},       // hidden holders take nothing
      {100, 17, kImage1},   {100, 5, kImage3},   {30, 5, kImage2},  {210, 5, kImage4},
      {120, 60, kBg},       // buffer_lbl is hidden
      {70, 190, kOption1},  {100, 123, kLabel1}, {100, 452, kLabel9}, {380, 490, kApply},
      {50, 490, kBg},       {463, 524, kBg},     {464, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(ControlAt(c.x, c.y, AtStartUp), c.control);
  }
}

// The hit area follows the drawn box, not the stored one. With a 640 x 480 picture, x 500 is
// inside though the stored width is 464, and y 500 is outside though the stored height is 525.
TEST(Layout, TheBackgroundTakesThePointerAsFarAsItsPicture) {
  const auto larger = [](ControlId c) {
    return c == kBg ? std::optional<PixelSize>(PixelSize{640, 480}) : AtStartUp(c);
  };
  EXPECT_EQ(ControlAt(500, 300, larger), kBg);
  EXPECT_EQ(ControlAt(500, 300, AtStartUp), -1);
  EXPECT_EQ(ControlAt(300, 500, larger), -1) << "below the picture";
  const auto none = [](ControlId) { return std::optional<PixelSize>(); };
  EXPECT_EQ(ControlAt(50, 300, none), kBg) << "no picture: the stored box";
}

TEST(Layout, TheTableNamesTheBuiltInPictures) {
  std::set<std::string> named;
  for (const ControlEntry& c : kPanelControls) {
    if (c.picture) named.insert(c.picture);
  }
  std::set<std::string> built_in;
  std::stringstream list(VELTRASK_PICTURES);  // assets/pictures.cmake
  for (std::string name; std::getline(list, name, ',');) built_in.insert(name + ".jpg");
  EXPECT_EQ(named, built_in);
}

// The vector comparison checks the order as well as the members, because keyboard focus steps
// through this list.
TEST(Layout, FocusStopsAreTheOptionButtonsInTabOrder) {
  const std::vector<ControlId> expected = {kOption1, kOption2, kOption3,
                                           kOption4, kOption5, kOption6};
  EXPECT_EQ(FocusStops(), expected);
}

// A control that is no focus stop counts as standing outside the list: Tab from it enters at the
// first stop, Shift+Tab at the last.
TEST(Layout, TabAndShiftTabWrapAtBothEnds) {
  struct Case {
    ControlId from;
    bool forward;
    ControlId to;
  };
  const Case cases[] = {
      {kOption1, true, kOption2},  {kOption5, true, kOption6}, {kOption6, true, kOption1},
      {kOption1, false, kOption6}, {kOption3, false, kOption2},
      {kBg, true, kOption1},       {kBg, false, kOption6},  // from no focus stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kPanelControls[c.from].name) + (c.forward ? " Tab" : " Shift+Tab"));
    EXPECT_EQ(NextFocusStop(c.from, c.forward), c.to);
  }
}

TEST(Layout, LabelColours) {
  struct Case {
    ControlId control;
    std::optional<Rgb> fill;
    Rgb text;
  };
  const Case cases[] = {
      {kLabel9, std::nullopt, {255, 0, 0}},           // transparent, red
      {kLabel8, std::nullopt, kDefaultTextColor},     // its white back colour never shows
      {kBufferLbl, kDefaultBackColor, kDefaultTextColor},  // opaque, no colours of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kPanelControls[c.control].name);
    const std::optional<Rgb> fill = LabelFillOf(kPanelControls[c.control]);
    // This has to be an ASSERT: the block below dereferences c.fill after testing only fill, which
    // is sound just because both are known to be set or empty together.
    ASSERT_EQ(fill.has_value(), c.fill.has_value());
    if (fill) {
      EXPECT_EQ((std::array{fill->r, fill->g, fill->b}),
                (std::array{c.fill->r, c.fill->g, c.fill->b}));
    }
    const Rgb text = TextColorOf(kPanelControls[c.control]);
    EXPECT_EQ((std::array{text.r, text.g, text.b}), (std::array{c.text.r, c.text.g, c.text.b}));
  }
}


// Zooms a window meets: 120, 144, 192 and 168 dots per inch, a 2x window
// fitted into a 768- and a 400-pixel screen height, and 1.
constexpr Zoom kZooms[] = {{1, 1}, {5, 4}, {3, 2}, {2, 1}, {7, 4}, {768, 525}, {400, 525}};

// Each screen pixel belongs to the layout pixel whose zoomed box holds it: a
// point is inside a control's zoomed box exactly when its layout position is
// inside the control's box, so the pointer goes where the eye sees.
TEST(Zoom, ScreenPixelsMapBackIntoTheBoxThatHoldsThem) {
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(std::to_string(zoom.num) + "/" + std::to_string(zoom.den));
    for (int i = 0; i < kControlCount; ++i) {
      const ControlId c = static_cast<ControlId>(i);
      SCOPED_TRACE(kPanelControls[c].name);
      const PixelBox box = StoredBox(c), zoomed = zoom.Box(box);
      for (int x = zoomed.left - 2; x < zoomed.left + zoomed.width + 2; ++x) {
        const int at = zoom.ToLayout(x);
        EXPECT_EQ(at >= box.left && at < box.left + box.width,
                  x >= zoomed.left && x < zoomed.left + zoomed.width)
            << "x " << x;
      }
      for (int y = zoomed.top - 2; y < zoomed.top + zoomed.height + 2; ++y) {
        const int at = zoom.ToLayout(y);
        EXPECT_EQ(at >= box.top && at < box.top + box.height,
                  y >= zoomed.top && y < zoomed.top + zoomed.height)
            << "y " << y;
      }
    }
    // The 3-pixel strip of bg between minimize and closeb stays uncovered.
    const PixelBox minimize = zoom.Box(StoredBox(kMinimize)), closeb = zoom.Box(StoredBox(kCloseb));
    EXPECT_LT(minimize.left + minimize.width, closeb.left);
    EXPECT_EQ(zoom.ToLayout(-1), -1) << "left of the window stays outside";
  }
}

TEST(Zoom, LayoutLengthIsTheSmallestThatCovers) {
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(std::to_string(zoom.num) + "/" + std::to_string(zoom.den));
    for (int screen = 1; screen < 80; ++screen) {
      const int layout = zoom.LayoutLength(screen);
      EXPECT_GE(zoom.Length(layout), screen);
      EXPECT_LT(zoom.Length(layout - 1), screen);
    }
  }
}

TEST(Zoom, FitsTheWindowIntoTheScreensFreeArea) {
  struct Case {
    const char* what;
    Zoom wanted;
    PixelSize area;
    Zoom expected;
  };
  const PixelSize window = {464, 525};
  const Case cases[] = {
      {"96 dpi", {1, 1}, {1024, 768}, {1, 1}},
      {"150 %, room enough", {3, 2}, {1280, 800}, {3, 2}},
      {"200 % on 1920x1080", {2, 1}, {1920, 1080}, {2, 1}},
      {"200 % on 1280x800: as high as the screen", {2, 1}, {1280, 800}, {800, 525}},
      {"200 % on 1024x768", {2, 1}, {1024, 768}, {768, 525}},
      {"a 640x400 logical screen", {1, 1}, {640, 400}, {400, 525}},
      {"a narrow screen: as wide as it", {1, 1}, {400, 900}, {400, 464}},
      {"no area known", {2, 1}, {0, 0}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Zoom zoom = FitZoom(c.wanted, window, c.area);
    EXPECT_EQ(zoom.num * c.expected.den, c.expected.num * zoom.den)
        << zoom.num << "/" << zoom.den;
    if (c.area.width > 0) {
      EXPECT_LE(zoom.Length(window.width), c.area.width);
      EXPECT_LE(zoom.Length(window.height), c.area.height);
    }
  }
}

}  // namespace
}  // namespace veltrask::ui
