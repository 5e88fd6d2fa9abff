// The panel's picture, as every toolkit draws it: what is drawn, where, and in
// which order, and how a label's caption is laid out. A toolkit's painter
// only draws what it is told, with its own pictures and fonts.
#pragma once

#include <string>

#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {

class PanelPainter {
 public:
  virtual ~PanelPainter() = default;

  // Draws `picture` (as Forms holds it) into `box`: at its own size from the
  // box's top-left corner, or scaled to the box by nearest pixel when
  // `stretch`, as Windows stretches an image control (no blending of its
  // outermost pixels with what lies beyond them).
  virtual void DrawPicture(Picture picture, const PixelBox& box, bool stretch) = 0;

  // Whether anything drawn inside `box` can show: false when the box lies
  // wholly outside what is being painted (the toolkit's clip), so that
  // PaintPanel leaves out what it would draw there.
  virtual bool Shows(const PixelBox& /*box*/) { return true; }

  virtual void FillBox(const PixelBox& box, Rgb color) = 0;

  // The height in pixels that `text` takes in `control`'s font, wrapped at word
  // boundaries within the width of `box`.
  virtual int WrappedHeight(ControlId control, const std::string& text, const PixelBox& box,
                            Align align) = 0;

  // Draws `text` in `control`'s font and `color` from the top of `box`,
  // aligned, wrapped at word boundaries or, when `one_line`, on one line;
  // clipped to the box, placed as GDI places text.
  virtual void DrawCaption(ControlId control, const std::string& text, const PixelBox& box,
                           Align align, Rgb color, bool one_line) = 0;
};

// Paints the panel back to front (the table lists the frontmost control
// first): each shown picture control's picture in its drawn box, and each shown
// label, its fill where it is opaque, then its caption. Hidden controls and
// option buttons (windows of their own) are not painted, nor is a picture
// control that holds no picture, nor a control whose drawn box the painter
// does not show (PanelPainter::Shows): a picture, a label's fill and its
// caption are drawn within that box.
//
// A caption wraps at word boundaries inside its box, as labels do. With a font
// wider than the Tahoma the layout was made with (Wine's own Tahoma is), a
// one-line caption may wrap, and its end would go below the box and out of
// sight: a caption whose wrapped lines run below its box is drawn on one line,
// clipped to its box as a label without word wrap is.
void PaintPanel(Forms& forms, PanelPainter& painter);

}  // namespace veltrask::ui
