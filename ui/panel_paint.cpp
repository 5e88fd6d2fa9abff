/*
 * Walks the control table from its last entry to its first, so that nearer controls cover those
 * behind them. Forms supplies the current pictures and captions, layout the boxes and colours, and
 * the painter does the drawing.
 */
#include "ui/panel_paint.h"

#include <optional>

namespace veltrask::ui {
namespace {

void PaintLabel(Forms& forms, PanelPainter& painter, ControlId control) {
  const ControlEntry& entry = EntryOf(control);
  const PixelBox box = StoredBox(control);
  if (!painter.Shows(box)) return;
  if (const std::optional<Rgb> fill = LabelFillOf(entry)) painter.FillBox(box, *fill);
  const std::string text = forms.Caption(control);
  // A wrapped height equal to the box still fits; in a 17-pixel box, two lines of 14 make 28 and
  // force one line.
  const bool one_line = painter.WrappedHeight(control, text, box, entry.align) > box.height;
  painter.DrawCaption(control, text, box, entry.align, TextColorOf(entry), one_line);
}

}  // namespace

void PaintPanel(Forms& forms, PanelPainter& painter) {
  for (int i = kControlCount; i-- > 0;) {
    const ControlId control = static_cast<ControlId>(i);
    const ControlEntry& entry = EntryOf(control);
    if (!entry.visible) continue;
    if (entry.kind == ControlKind::kPicture) {
      const Picture picture = forms.PictureOf(control);
      if (!picture) continue;
      const PixelBox box = DrawnBox(control, forms.PictureSize(control));
      if (painter.Shows(box)) painter.DrawPicture(picture, box, entry.stretch);
    } else if (entry.kind == ControlKind::kLabel) {
      PaintLabel(forms, painter, control);
    }
  }
}

}  // namespace veltrask::ui
