// What the panel paints, in which order and where, and the caption rule, with
// a painter that records what it is told.
#include "ui/panel_paint.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_forms.h"

namespace veltrask::ui {
namespace {

struct RecordingPainter : PanelPainter {
  void DrawPicture(Picture picture, const PixelBox& box, bool stretch) override {
    drawn.push_back({"picture", picture, box, stretch, ""});
  }
  // The colour is dropped and the picture is 0. A label with a visible fill would add an entry of
  // its own before the comparison with an expected list.
  void FillBox(const PixelBox& box, Rgb) override { drawn.push_back({"fill", 0, box, false, ""}); }
  int WrappedHeight(ControlId control, const std::string&, const PixelBox& box, Align) override {
    const auto it = over.find(control);
    // Decides which way the caption rule goes. Without an entry in over, a caption measures 5
    // pixels less than its box and wraps; with an entry of 1, Label8's 17-pixel box gets a height
    // of 18, which is too high.
    return box.height + (it != over.end() ? it->second : -5);
  }
  void DrawCaption(ControlId control, const std::string& text, const PixelBox& box, Align,
                   Rgb, bool one_line) override {
    // The label's id travels in the picture field so that one record type serves pictures and
    // captions alike.
    drawn.push_back({one_line ? "one line" : "wrapped", static_cast<Picture>(control), box,
                     false, text});
  }

  struct Drawn {
    std::string what;
    Picture picture;  // captions: the label
    PixelBox box;
    bool stretch;
    std::string text;
  };
  bool Shows(const PixelBox& box) override {
    return !clip || (box.left < clip->left + clip->width && clip->left < box.left + box.width &&
                     box.top < clip->top + clip->height && clip->top < box.top + box.height);
  }

  std::vector<Drawn> drawn;
  // How much higher than its box a label's wrapped caption is; others' fit.
  std::map<ControlId, int> over;
  std::optional<PixelBox> clip;  // what is being painted; none: all of it
};

// Nothing hidden may appear, and kImage4, whose picture is 0, is left out rather than drawn empty.
// The list runs from the back to the front, which is why kImage1 comes after kImage3, the plate it
// lies on.
TEST(PanelPaint, BackToFrontShownPicturesAndLabels) {
  testing::FakeForms forms;
  // At start-up the three buttons show their resting faces.
  forms.pictures[kApply] = forms.pictures[kApplyDef];
  forms.pictures[kMinimize] = forms.pictures[kMinimizeDef];
  forms.pictures[kCloseb] = forms.pictures[kCloseDef];
  forms.pictures[kImage4] = 0;  // a picture that did not decode
  // Differs from the start-up caption, so the text check below shows that the painter is given the
  // form's current caption.
  forms.captions[kLabel2] = "changed";
  RecordingPainter painter;
  PaintPanel(forms, painter);

  struct Expected {
    const char* what;
    ControlId control;
    Picture picture;  // 0 for captions
    bool stretch;
  };
  const Expected expected[] = {
      {"picture", kBg, 1000 + kBg, false},
      {"picture", kImage2, 1000 + kImage2, false},
      {"picture", kImage3, 1000 + kImage3, true},
      {"picture", kApply, 1000 + kApplyDef, false},
      {"picture", kCloseb, 1000 + kCloseDef, false},
      {"picture", kMinimize, 1000 + kMinimizeDef, false},
      {"wrapped", kLabel1, 0, false},
      {"wrapped", kLabel2, 0, false},
      {"picture", kImage1, 1000 + kImage1, false},
      {"wrapped", kLabel9, 0, false},
      {"wrapped", kLabel8, 0, false},
  };
  // The loop runs over painter.drawn but also indexes expected, so unequal sizes must stop the
  // test here.
  ASSERT_EQ(painter.drawn.size(), std::size(expected));
  for (size_t i = 0; i < painter.drawn.size(); ++i) {
    const Expected& e = expected[i];
    const RecordingPainter::Drawn& d = painter.drawn[i];
    SCOPED_TRACE(kPanelControls[e.control].name);
    EXPECT_EQ(d.what, e.what);
    EXPECT_EQ(d.stretch, e.stretch);
    EXPECT_EQ(d.box, StoredBox(e.control)) << "the fake's pictures have their boxes' sizes";
    // Picture numbers start at 1000, so 0 is free to mark a caption. For captions the label's id
    // and its text are compared instead.
    if (e.picture) {
      EXPECT_EQ(d.picture, e.picture);
    } else {
      EXPECT_EQ(d.picture, static_cast<Picture>(e.control));
      EXPECT_EQ(d.text, forms.Caption(e.control));
    }
  }
}

// A paint of part of the panel (a face window, an option button asking for
// the background under it) draws, in the same order, what the whole paint
// draws whose box meets that part, and nothing else.
TEST(PanelPaint, APartialPaintDrawsWhatMeetsItsPart) {
  struct Case {
    const char* name;
    PixelBox clip;
    size_t drawn;  // how many
  };
  const Case cases[] = {
      {"the apply button", StoredBox(kApply), 2},                     // bg, apply
      {"the close button's corner", {424, 0, 1, 1}, 2},              // bg, closeb
      {"the gap between minimize and closeb", {421, 0, 3, 30}, 1},   // bg
      {"an option button over Label8's last row", {66, 176, 137, 17}, 2},  // bg, Label8
      {"the heading's two lines", {57, 118, 368, 30}, 3},            // bg, Label1, Label2
      {"outside the panel", {500, 600, 10, 10}, 0},
  };
  testing::FakeForms forms;
  forms.pictures[kApply] = forms.pictures[kApplyDef];
  forms.pictures[kMinimize] = forms.pictures[kMinimizeDef];
  forms.pictures[kCloseb] = forms.pictures[kCloseDef];
  RecordingPainter whole;
  PaintPanel(forms, whole);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPainter part;
    part.clip = c.clip;
    PaintPanel(forms, part);
    std::vector<RecordingPainter::Drawn> expected;
    for (const RecordingPainter::Drawn& d : whole.drawn) {
      if (part.Shows(d.box)) expected.push_back(d);
    }
    EXPECT_EQ(expected.size(), c.drawn);
    ASSERT_EQ(part.drawn.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(part.drawn[i].what, expected[i].what);
      EXPECT_EQ(part.drawn[i].picture, expected[i].picture);
      EXPECT_EQ(part.drawn[i].box, expected[i].box);
    }
  }
}

TEST(PanelPaint, APictureIsDrawnAtTheSizeOfWhatItShows) {
  // The fake takes twips: 9600 / 15 = 640 and 8400 / 15 = 560. The background is painted first, so
  // front() is its entry, and its box must follow the picture and not the stored 464 x 525.
  testing::FakeForms forms(9600, 8400);  // bg: 640 x 560
  forms.pictures[kApply] = forms.pictures[kApplyOn];
  RecordingPainter painter;
  PaintPanel(forms, painter);
  ASSERT_FALSE(painter.drawn.empty());
  EXPECT_EQ(painter.drawn.front().box, (PixelBox{0, 0, 640, 560}));
}

// The limit is the box height itself: a wrapped caption exactly as high as its box still wraps,
// and one pixel more switches to a single line. Label8's box is 17 high, so heights of 16 and 17
// wrap while 18 and 30 do not.
TEST(PanelPaint, ACaptionThatWouldRunBelowItsBoxIsDrawnOnOneLine) {
  struct Case {
    const char* name;
    int over;  // how much higher than its box Label8's wrapped caption is
    const char* drawn;
  };
  const Case cases[] = {
      {"inside its box", -1, "wrapped"},
      {"as high as its box", 0, "wrapped"},
      {"a pixel below", 1, "one line"},
      {"a line below", 13, "one line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeForms forms;
    RecordingPainter painter;
    painter.over[kLabel8] = c.over;
    PaintPanel(forms, painter);
    ASSERT_FALSE(painter.drawn.empty());
    // Label8 is painted last, so back() is its entry. Its box must stay the stored one in both
    // modes, since the switch to one line changes how the text is laid out and not where.
    const RecordingPainter::Drawn& label8 = painter.drawn.back();
    EXPECT_EQ(label8.picture, static_cast<Picture>(kLabel8));
    EXPECT_EQ(label8.what, c.drawn);
    EXPECT_EQ(label8.box, StoredBox(kLabel8)) << "clipped to its stored box";
  }
}

}  // namespace
}  // namespace veltrask::ui
