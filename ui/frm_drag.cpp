/*
 * Drags the window by freeing the pointer first, then starting the move loop.
 */
#include "ui/frm_drag.h"

namespace veltrask::ui {

void StartWindowDrag(std::int16_t buttons, WindowMover& window) {
  if (buttons != kLeftButton) return;
  window.ReleaseCapture();
  window.MoveWithPointer();
}

}  // namespace veltrask::ui
